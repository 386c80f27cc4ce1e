#include "EepromType.h"

#include <stdexcept>
#include <strings.h>

using std::chrono::milliseconds;

uint8_t EepromType::busAddress(uint32_t address) const
{
    const uint32_t block = address / blockSize();
    return static_cast<uint8_t>(kBaseAddress | ((block << blockShift) & 0x07));
}

// Page sizes and write-cycle times from the makers' datasheets (Atmel/Microchip, ST, onsemi);
// where makers differ under one name, the smaller page and the longer cycle, so every part of
// that name is written safely. Microchip's B parts of 24xx01-16 ignore their address pins and
// answer at all eight addresses; at 0x50 they take the same addressing as the rest.
const std::vector<EepromType> &EepromTypes::all()
{
    const auto c24 = EepromFamily::C24;
    static const std::vector<EepromType> table = {
        {"24C01", {"AT24C01", "24LC01B", "24AA01", "M24C01", "CAT24C01"}, c24, 128, 8, 1, milliseconds(5), 0},
        {"24C02", {"AT24C02", "24LC02B", "24AA02", "M24C02", "CAT24C02"}, c24, 256, 8, 1, milliseconds(5), 0},
        {"24C04", {"AT24C04", "24LC04B", "24AA04", "M24C04", "CAT24C04"}, c24, 512, 16, 1, milliseconds(5), 0},
        {"24C08", {"AT24C08", "24LC08B", "24AA08", "M24C08", "CAT24C08"}, c24, 1024, 16, 1, milliseconds(5), 0},
        {"24C16", {"AT24C16", "24LC16B", "24AA16", "M24C16", "CAT24C16"}, c24, 2048, 16, 1, milliseconds(5), 0},
        {"24C32", {"AT24C32", "24LC32A", "M24C32", "CAT24C32"}, c24, 4096, 32, 2, milliseconds(5), 0},
        {"24C64", {"AT24C64", "24LC64", "M24C64", "CAT24C64"}, c24, 8192, 32, 2, milliseconds(5), 0},
        {"24C128", {"AT24C128", "24LC128", "M24128", "CAT24C128"}, c24, 16384, 64, 2, milliseconds(5), 0},
        {"24C256", {"AT24C256", "24LC256", "M24256", "CAT24C256"}, c24, 32768, 64, 2, milliseconds(5), 0},
        {"24C512", {"AT24C512", "24LC512", "M24512", "CAT24C512"}, c24, 65536, 128, 2, milliseconds(5), 0},
        {"24CM01", {"24C1024", "AT24CM01", "M24M01", "CAT24M01"}, c24, 131072, 256, 2, milliseconds(5), 0},
        // Microchip's 1-Mbit parts: 128-byte pages; the 1025 carries its block bit where A2
        // would be (A2 is tied high), the 1026 where A0 would be.
        {"24LC1025", {"24AA1025", "24FC1025"}, c24, 131072, 128, 2, milliseconds(5), 2},
        {"24LC1026", {"24AA1026", "24FC1026"}, c24, 131072, 128, 2, milliseconds(5), 0},
        {"24CM02", {"AT24CM02", "M24M02"}, c24, 262144, 256, 2, milliseconds(10), 0},
        // The SDA chips are written a byte at a time and need no wait after it.
        {"SDA3526", {}, EepromFamily::Sda, 256, 8, 1, milliseconds(0), 1},
        {"SDA3546", {}, EepromFamily::Sda, 512, 8, 1, milliseconds(0), 1},
        {"SDA3586", {}, EepromFamily::Sda, 1024, 8, 1, milliseconds(0), 1},
    };
    return table;
}

const EepromType *EepromTypes::find(const std::string &name)
{
    for (const EepromType &type : all()) {
        if (::strcasecmp(type.name, name.c_str()) == 0)
            return &type;
        for (const char *alias : type.aliases) {
            if (::strcasecmp(alias, name.c_str()) == 0)
                return &type;
        }
    }
    return nullptr;
}

const EepromType &EepromTypes::byName(const std::string &name)
{
    if (const EepromType *type = find(name))
        return *type;
    throw std::invalid_argument("no EEPROM type " + name);
}
