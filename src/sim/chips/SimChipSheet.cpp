#include "SimChipSheet.h"

#include <stdexcept>
#include <strings.h>

using std::chrono::milliseconds;

namespace {

constexpr uint8_t kAllBits = 0x07;

// Sizes, pages, write times and control bytes as the datasheets of Atmel/Microchip (AT24Cxx,
// 24LCxx, 24xx1025, 24xx1026), ST (M24xxx) and onsemi (CAT24xxx) give them. A name that covers
// several makers takes the smallest page among them and the longest write time.
const std::vector<SimChipSheet> kSheets = {
    // name        size    page bytes block   pins  in block  cycle
    {"24C01", 128, 8, 1, 0, kAllBits, false, milliseconds(5)},
    {"24C02", 256, 8, 1, 0, kAllBits, false, milliseconds(5)},
    {"24C04", 512, 16, 1, 0x1, 0x6, false, milliseconds(5)},
    {"24C08", 1024, 16, 1, 0x3, 0x4, false, milliseconds(5)},
    {"24C16", 2048, 16, 1, 0x7, 0, false, milliseconds(5)},
    // Microchip's B parts leave A0-A2 unconnected: they answer at all eight addresses.
    {"24LC01B", 128, 8, 1, 0, 0, false, milliseconds(5)},
    {"24LC02B", 256, 8, 1, 0, 0, false, milliseconds(5)},
    {"24LC04B", 512, 16, 1, 0x1, 0, false, milliseconds(5)},
    {"24LC08B", 1024, 16, 1, 0x3, 0, false, milliseconds(5)},
    {"24LC16B", 2048, 16, 1, 0x7, 0, false, milliseconds(5)},
    {"M24C02", 256, 16, 1, 0, kAllBits, false, milliseconds(5)},
    {"CAT24C02", 256, 16, 1, 0, kAllBits, false, milliseconds(5)},
    {"24C32", 4096, 32, 2, 0, kAllBits, false, milliseconds(5)},
    {"24C64", 8192, 32, 2, 0, kAllBits, false, milliseconds(5)},
    {"24C128", 16384, 64, 2, 0, kAllBits, false, milliseconds(5)},
    {"24C256", 32768, 64, 2, 0, kAllBits, false, milliseconds(5)},
    {"24C512", 65536, 128, 2, 0, kAllBits, false, milliseconds(5)},
    // AT24CM01 and M24M01: the block bit where A0 would be, 256-byte pages.
    {"24CM01", 131072, 256, 2, 0x1, 0x6, false, milliseconds(5)},
    // 24xx1025: the block bit where A2 would be (A2 itself tied high), reads stay in their block.
    {"24LC1025", 131072, 128, 2, 0x4, 0x3, true, milliseconds(5)},
    // 24xx1026: the block bit where A0 would be, 128-byte pages.
    {"24LC1026", 131072, 128, 2, 0x1, 0x6, true, milliseconds(5)},
    {"24CM02", 262144, 256, 2, 0x3, 0x4, false, milliseconds(10)},
    // The SDA chips: block bits one place up, the lowest bit compared with its pin; a byte at a
    // time, ready at once.
    {"SDA3526", 256, 8, 1, 0, kAllBits, false, milliseconds(0)},
    {"SDA3546", 512, 8, 1, 0x2, 0x5, false, milliseconds(0)},
    {"SDA3586", 1024, 8, 1, 0x6, 0x1, false, milliseconds(0)},
};

} // namespace

uint32_t SimChipSheet::blockSize() const
{
    return addressBytes == 1 ? 0x100u : 0x10000u;
}

bool SimChipSheet::decodes(uint8_t lowBits, uint8_t pins, uint32_t &block) const
{
    if ((lowBits & pinBits) != (pins & pinBits))
        return false;
    block = 0;
    unsigned place = 0;
    for (unsigned bit = 0; bit < 3; ++bit) {
        if (blockBits & (1u << bit))
            block |= ((lowBits >> bit) & 1u) << place++;
    }
    return block * blockSize() < size;
}

const std::vector<SimChipSheet> &SimChipSheet::all()
{
    return kSheets;
}

const SimChipSheet &SimChipSheet::byName(const std::string &name)
{
    for (const SimChipSheet &sheet : kSheets) {
        if (::strcasecmp(sheet.name, name.c_str()) == 0)
            return sheet;
    }
    throw std::invalid_argument("no chip model " + name);
}
