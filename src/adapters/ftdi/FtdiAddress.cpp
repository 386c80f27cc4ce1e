#include "FtdiAddress.h"

#include <regex>
#include <stdexcept>
#include <vector>

namespace {

const char *const kForms = "use ftdi, ftdi:SERIAL, ftdi:LOCATION (as 1-2.4) and either with :A to :D for the channel";

std::vector<std::string> fields(const std::string &text)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon - from));
        if (colon == std::string::npos)
            return parts;
        from = colon + 1;
    }
}

bool isChannel(const std::string &field)
{
    return field.size() == 1 && field[0] >= 'A' && field[0] <= 'D';
}

} // namespace

FtdiAddress FtdiAddress::parse(const std::string &text)
{
    std::vector<std::string> parts = fields(text);
    if (parts.front() != "ftdi" || parts.size() > 3)
        throw std::invalid_argument("\"" + text + "\" names no FTDI board: " + kForms);
    FtdiAddress address;
    if (parts.size() > 1 && isChannel(parts.back())) {
        address.channel = static_cast<unsigned>(parts.back()[0] - 'A');
        parts.pop_back();
    }
    if (parts.size() == 3)
        throw std::invalid_argument("\"" + text + "\" ends in " + parts.back() + ", not a channel A to D: " + kForms);
    if (parts.size() == 2) {
        if (isChannel(parts[1]))
            throw std::invalid_argument("\"" + text + "\" names two channels: " + kForms);
        if (parts[1].empty())
            throw std::invalid_argument("\"" + text + "\" has an empty serial number: " + kForms);
        static const std::regex location("[0-9]+-[0-9]+(\\.[0-9]+)*");
        (std::regex_match(parts[1], location) ? address.location : address.serial) = parts[1];
    }
    return address;
}

std::string FtdiAddress::text() const
{
    std::string text = "ftdi";
    if (!serial.empty())
        text += ":" + serial;
    if (!location.empty())
        text += ":" + location;
    return text + ":" + static_cast<char>('A' + channel);
}
