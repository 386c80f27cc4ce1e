#include "FtdiAddress.h"

#include <regex>
#include <stdexcept>
#include <vector>

namespace {

const char *const kForms = "use ftdi, ftdi:SERIAL, ftdi:LOCATION (as 1-2.4) and either with :A to :D for the channel, "
                          "then :cs3 to :cs7 for the chip select pin (ADBUS3 unless named)";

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

bool isChipSelect(const std::string &field)
{
    static const std::regex pin("[cC][sS][0-9]+");
    return std::regex_match(field, pin);
}

bool isChannel(const std::string &field)
{
    return field.size() == 1 && field[0] >= 'A' && field[0] <= 'D';
}

} // namespace

FtdiAddress FtdiAddress::parse(const std::string &text)
{
    std::vector<std::string> parts = fields(text);
    FtdiAddress address;
    if (parts.size() > 1 && isChipSelect(parts.back())) {
        address.chipSelect = static_cast<unsigned>(std::stoul(parts.back().substr(2)));
        if (address.chipSelect < 3 || address.chipSelect > 7)
            throw std::invalid_argument("\"" + text + "\" puts chip select on ADBUS" + parts.back().substr(2)
                                        + ": ADBUS0 to 2 carry SCK, MOSI and MISO, so it takes :cs3 to :cs7");
        parts.pop_back();
    }
    if (parts.front() != "ftdi" || parts.size() > 3)
        throw std::invalid_argument("\"" + text + "\" names no FTDI board: " + kForms);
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
    text += ":" + std::string(1, static_cast<char>('A' + channel));
    return chipSelect == kDefaultChipSelect ? text : text + ":cs" + std::to_string(chipSelect);
}
