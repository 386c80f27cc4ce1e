#pragma once

#include <string>

// Which FTDI board and channel the user means: "ftdi" is the one plugged in, channel A;
// "ftdi:SERIAL", "ftdi:LOCATION" (bus-port path as sysfs names it, "1-2.4") and either with
// ":A".. ":D" after it, or "ftdi:B" alone; last, ":cs4" when the SPI chip's select is wired to
// ADBUS4 rather than ADBUS3.
struct FtdiAddress {
    static constexpr unsigned kDefaultChipSelect = 3;

    std::string serial;
    std::string location;
    unsigned channel = 0;
    unsigned chipSelect = kDefaultChipSelect;

    // Throws std::invalid_argument with what is wrong and the forms it takes.
    static FtdiAddress parse(const std::string &text);
    std::string text() const;
};
