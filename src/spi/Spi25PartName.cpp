#include "Spi25PartName.h"

#include <algorithm>
#include <cctype>

namespace {

std::string upper(const std::string &text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::toupper(c); });
    return result;
}

bool letter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool onlyLetters(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), letter);
}

// Whether a part's name is name with a letter or more after it: there a letter picks the part.
bool partLetterFollows(const std::string &name, const std::vector<Spi25Type> &parts)
{
    for (const Spi25Type &part : parts) {
        for (const std::string &other : part.names()) {
            const std::string longer = upper(other);
            if (longer.size() > name.size() && longer.compare(0, name.size(), name) == 0
                && onlyLetters(longer.substr(name.size())))
                return true;
        }
    }
    return false;
}

bool suffix(const std::string &rest, const std::string &name, const std::vector<Spi25Type> &parts)
{
    if (rest.empty() || rest[0] == '-' || rest[0] == '/')
        return true;
    return letter(rest[0]) && !partLetterFollows(name, parts);
}

// The printed name up to its suffix: before the first '-' or '/', trailing letters left out.
std::string numberOf(const std::string &printed)
{
    std::string number = printed.substr(0, printed.find_first_of("-/"));
    while (!number.empty() && letter(number.back()))
        number.pop_back();
    return number;
}

} // namespace

Spi25PartName::Match Spi25PartName::find(const std::string &printed, const std::vector<Spi25Type> &parts)
{
    const std::string wanted = upper(printed);
    Match match;
    std::size_t longest = 0;
    for (const Spi25Type &part : parts) {
        for (const std::string &name : part.names()) {
            const std::string own = upper(name);
            if (own.size() > longest && wanted.compare(0, own.size(), own) == 0
                && suffix(wanted.substr(own.size()), own, parts)) {
                match.part = &part;
                longest = own.size();
            }
        }
    }
    if (match.part)
        return match;
    const std::string number = numberOf(wanted);
    if (number.empty() || !std::isdigit(static_cast<unsigned char>(number.back())))
        return match;
    for (const Spi25Type &part : parts) {
        for (const std::string &name : part.names()) {
            const std::string own = upper(name);
            if (own.compare(0, number.size(), number) == 0 && onlyLetters(own.substr(number.size()))) {
                match.candidates.push_back(name);
                break;
            }
        }
    }
    return match;
}

std::string Spi25PartName::oneOf(const std::vector<std::string> &names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

std::string Spi25PartName::refusal(const std::string &printed, const std::vector<std::string> &candidates)
{
    return "'" + printed + "' leaves out the letter after the number that picks the part: it could be a "
           + oneOf(candidates) + "; give the name as printed on the chip";
}
