#include "ChipListLine.h"

#include "ChipListError.h"

#include <cctype>
#include <sstream>

namespace {

bool blank(char c)
{
    return c == ' ' || c == '\t';
}

// The words of a line, a double-quoted stretch kept whole (without its quotes).
std::vector<std::string> wordsOf(const std::string &text, const std::string &origin)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (blank(text[at])) {
            ++at;
            continue;
        }
        std::string word;
        while (at < text.size() && !blank(text[at])) {
            if (text[at] != '"') {
                word += text[at++];
                continue;
            }
            const std::size_t close = text.find('"', at + 1);
            if (close == std::string::npos)
                throw ChipListError(origin + ": a quote is not closed");
            word += text.substr(at + 1, close - at - 1);
            at = close + 1;
        }
        words.push_back(word);
    }
    return words;
}

} // namespace

ChipListLine::ChipListLine(const std::string &text, std::string origin) : origin_(std::move(origin))
{
    const std::vector<std::string> words = wordsOf(text, origin_);
    if (words.size() < 2 || words[0].find('=') != std::string::npos || words[1].find('=') != std::string::npos)
        fail("a part begins with its kind and its name");
    kind_ = words[0];
    name_ = words[1];
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::size_t equals = words[i].find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == words[i].size())
            fail("'" + words[i] + "' is not key=value");
        if (!fields_.emplace(words[i].substr(0, equals), words[i].substr(equals + 1)).second)
            fail(words[i].substr(0, equals) + "= is given twice");
    }
}

std::vector<ChipListLine> ChipListLine::split(const std::string &text, const std::string &file)
{
    std::vector<ChipListLine> lines;
    std::istringstream in(text);
    std::string line;
    for (unsigned number = 1; std::getline(in, line); ++number) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (line.back() == '\r')
            line.pop_back();
        lines.emplace_back(line, file + ":" + std::to_string(number));
    }
    return lines;
}

std::string ChipListLine::text(const std::string &key)
{
    const auto field = fields_.find(key);
    if (field == fields_.end())
        fail("a " + kind_ + " needs " + key + "=");
    const std::string value = field->second;
    fields_.erase(field);
    return value;
}

std::vector<std::string> ChipListLine::list(const std::string &key)
{
    std::vector<std::string> items;
    std::istringstream in(text(key));
    for (std::string item; std::getline(in, item, ',');) {
        if (item.empty())
            fail(key + "= has an empty item");
        items.push_back(item);
    }
    return items;
}

uint32_t ChipListLine::bytes(const std::string &key)
{
    return bytesOf(key, text(key));
}

uint32_t ChipListLine::number(const std::string &key)
{
    const std::string value = text(key);
    return numberOf(key, value, 1);
}

uint8_t ChipListLine::hexByte(const std::string &key)
{
    return hexByteOf(key, text(key));
}

bool ChipListLine::flag(const std::string &key, bool fallback)
{
    if (!has(key))
        return fallback;
    const std::string value = text(key);
    if (value != "yes" && value != "no")
        fail(key + "=" + value + ": yes or no");
    return value == "yes";
}

uint32_t ChipListLine::bytesOf(const std::string &key, const std::string &value) const
{
    const char unit = value.empty() ? '\0' : value.back();
    if (unit == 'K' || unit == 'M')
        return numberOf(key, value.substr(0, value.size() - 1), unit == 'K' ? 1024u : 1024u * 1024u);
    return numberOf(key, value, 1);
}

uint8_t ChipListLine::hexByteOf(const std::string &key, const std::string &value) const
{
    const bool shaped = value.size() == 3 && value[2] == 'h' && std::isxdigit(static_cast<unsigned char>(value[0]))
                        && std::isxdigit(static_cast<unsigned char>(value[1]));
    if (!shaped)
        fail(key + "=" + value + ": two hex digits and h, as 20h");
    return static_cast<uint8_t>(std::stoul(value.substr(0, 2), nullptr, 16));
}

std::vector<std::string> ChipListLine::pair(const std::string &key, const std::string &value) const
{
    const std::size_t slash = value.find('/');
    if (slash == std::string::npos || value.find('/', slash + 1) != std::string::npos)
        fail(key + "=" + value + ": typical/max, as 45ms/400ms");
    return {value.substr(0, slash), value.substr(slash + 1)};
}

void ChipListLine::finish() const
{
    if (!fields_.empty())
        fail("a " + kind_ + " has no field " + fields_.begin()->first + "=");
}

void ChipListLine::fail(const std::string &why) const
{
    throw ChipListError(origin_ + ": " + (name_.empty() ? "" : name_ + ": ") + why);
}

std::chrono::microseconds ChipListLine::microsecondsOf(const std::string &key, const std::string &value) const
{
    const struct {
        const char *suffix;
        uint32_t scale;
    } units[] = {{"us", 1}, {"ms", 1000}, {"s", 1000000}};
    for (const auto &unit : units) {
        const std::string suffix = unit.suffix;
        if (value.size() > suffix.size() && value.compare(value.size() - suffix.size(), suffix.size(), suffix) == 0)
            return std::chrono::microseconds(numberOf(key, value.substr(0, value.size() - suffix.size()), unit.scale));
    }
    fail(key + "=" + value + ": a time with its unit, as 400us, 45ms or 10s");
}

uint32_t ChipListLine::numberOf(const std::string &key, const std::string &digits, uint32_t scale) const
{
    const bool decimal = !digits.empty() && digits.size() <= 9
                         && digits.find_first_not_of("0123456789") == std::string::npos;
    if (!decimal)
        fail(key + "=" + digits + " is not a number");
    const uint64_t value = std::stoull(digits) * scale;
    if (value > UINT32_MAX)
        fail(key + "=" + digits + " is too large");
    return static_cast<uint32_t>(value);
}
