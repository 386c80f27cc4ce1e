#include "SimMicrowireSheet.h"

#include <stdexcept>

SimMicrowireSheet SimMicrowireSheet::slowest(uint32_t size, unsigned wordBits)
{
    SimMicrowireSheet sheet;
    // x8 address bits by size, from the instruction tables: 93C46 7, 93C56/66 9, 93C76/86 11.
    unsigned x8Bits = 0;
    switch (size) {
    case 128: x8Bits = 7; break;
    case 256:
    case 512: x8Bits = 9; break;
    case 1024:
    case 2048: x8Bits = 11; break;
    default: throw std::invalid_argument("no 93Cxx holds " + std::to_string(size) + " bytes");
    }
    if (wordBits != 8 && wordBits != 16)
        throw std::invalid_argument("a 93Cxx is x8 or x16");
    static const char *const digits[] = {"46", "56", "66", "76", "86"};
    const int index = size == 128 ? 0 : size == 256 ? 1 : size == 512 ? 2 : size == 1024 ? 3 : 4;
    sheet.name = std::string("AT93C") + digits[index] + (wordBits == 16 ? " x16" : " x8");
    sheet.size = size;
    sheet.wordBits = wordBits;
    sheet.addressBits = x8Bits - (wordBits == 16 ? 1 : 0);
    sheet.writeCycle = std::chrono::milliseconds(4);
    sheet.eraseAllCycle = std::chrono::milliseconds(10);
    sheet.writeAllCycle = std::chrono::milliseconds(15);
    sheet.bulkMinMillivolts = 4500;
    sheet.clockPeriodMin = std::chrono::microseconds(1);
    return sheet;
}
