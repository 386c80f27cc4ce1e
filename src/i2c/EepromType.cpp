#include "EepromType.h"

#include <stdexcept>
#include <strings.h>

using std::chrono::milliseconds;

uint8_t EepromType::busAddress(uint32_t address) const
{
    const uint32_t block = address / blockSize();
    const uint32_t shift = family == EepromFamily::Sda ? 1 : 0;
    return static_cast<uint8_t>(kBaseAddress | ((block << shift) & 0x07));
}

// Page sizes and write-cycle times from the makers' datasheets; where makers differ, the
// smaller page and the longer cycle, so every part of that size is written safely.
const std::vector<EepromType> &EepromTypes::all()
{
    static const std::vector<EepromType> table = {
        {"24C01", nullptr, EepromFamily::C24, 128, 8, 1, milliseconds(5)},
        {"24C02", nullptr, EepromFamily::C24, 256, 8, 1, milliseconds(5)},
        {"24C04", nullptr, EepromFamily::C24, 512, 16, 1, milliseconds(5)},
        {"24C08", nullptr, EepromFamily::C24, 1024, 16, 1, milliseconds(5)},
        {"24C16", nullptr, EepromFamily::C24, 2048, 16, 1, milliseconds(5)},
        {"24C32", nullptr, EepromFamily::C24, 4096, 32, 2, milliseconds(5)},
        {"24C64", nullptr, EepromFamily::C24, 8192, 32, 2, milliseconds(5)},
        {"24C128", nullptr, EepromFamily::C24, 16384, 64, 2, milliseconds(5)},
        {"24C256", nullptr, EepromFamily::C24, 32768, 64, 2, milliseconds(5)},
        {"24C512", nullptr, EepromFamily::C24, 65536, 128, 2, milliseconds(5)},
        {"24CM01", "24C1024", EepromFamily::C24, 131072, 256, 2, milliseconds(5)},
        {"24CM02", nullptr, EepromFamily::C24, 262144, 256, 2, milliseconds(10)},
        // The SDA chips are written a byte at a time and need no wait after it.
        {"SDA3526", nullptr, EepromFamily::Sda, 256, 8, 1, milliseconds(0)},
        {"SDA3546", nullptr, EepromFamily::Sda, 512, 8, 1, milliseconds(0)},
        {"SDA3586", nullptr, EepromFamily::Sda, 1024, 8, 1, milliseconds(0)},
    };
    return table;
}

const EepromType *EepromTypes::find(const std::string &name)
{
    for (const EepromType &type : all()) {
        if (::strcasecmp(type.name, name.c_str()) == 0
            || (type.alias && ::strcasecmp(type.alias, name.c_str()) == 0))
            return &type;
    }
    return nullptr;
}

const EepromType &EepromTypes::byName(const std::string &name)
{
    if (const EepromType *type = find(name))
        return *type;
    throw std::invalid_argument("no EEPROM type " + name);
}
