#include "MicrowireSupply.h"

#include <cstdio>
#include <stdexcept>

std::optional<unsigned> MicrowireSupply::parse(const std::string &volts)
{
    try {
        std::size_t used = 0;
        const double value = std::stod(volts, &used);
        if (used == volts.size() && value >= 1.8 && value <= 5.5)
            return static_cast<unsigned>(value * 1000 + 0.5);
    } catch (const std::logic_error &) {
    }
    return std::nullopt;
}

std::string MicrowireSupply::text(unsigned millivolts)
{
    char text[16];
    std::snprintf(text, sizeof text, "%g", millivolts / 1000.0);
    return text;
}

std::string MicrowireSupply::form()
{
    return "the 93Cxx's supply in volts, 1.8 to 5.5 (3.3 or 5 on a CH341A board)";
}
