#include "SimSpiEepromSheet.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

using std::chrono::milliseconds;

const std::vector<SimSpiEepromSheet> &SimSpiEepromSheet::all()
{
    static const std::vector<SimSpiEepromSheet> sheets = {
        // Microchip 25AA040/25LC040/25C040 data sheet (DS21204E): 512 x 8, 16-byte page, A8 in the
        // instruction, status bits 7-4 don't care, 5 ms write cycle.
        {"25LC040", 512, 16, 1, true, false, milliseconds(5)},
        // Microchip 25AA640A/25LC640A data sheet: 8192 x 8, 32-byte page, WPEN, 5 ms.
        {"25LC640A", 8192, 32, 2, false, true, milliseconds(5)},
        // Microchip 25AA1024 data sheet (DS20001836): 128 K x 8, 256-byte page, 24-bit address,
        // 6 ms write cycle.
        {"25LC1024", 131072, 256, 3, false, true, milliseconds(6)},
    };
    return sheets;
}

const SimSpiEepromSheet &SimSpiEepromSheet::byName(const std::string &name)
{
    for (const SimSpiEepromSheet &sheet : all()) {
        if (std::equal(name.begin(), name.end(), sheet.name.begin(), sheet.name.end(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            return sheet;
    }
    throw std::invalid_argument("no model of a 25xx EEPROM named " + name);
}
