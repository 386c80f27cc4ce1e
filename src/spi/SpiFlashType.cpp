#include "SpiFlashType.h"

#include <algorithm>
#include <cstdio>

namespace {

// Long enough that a run costs few round trips, short enough that a stop comes soon.
constexpr uint32_t kAaiRun = 256;

} // namespace

MemoryGeometry SpiFlashType::geometry() const
{
    MemoryGeometry geometry;
    geometry.size = size;
    geometry.pageSize = programUnit();
    // An AAI run: a byte program at each end at worst, a word for each pair between.
    geometry.pageTime = aai ? pageMaxTime * (programUnit() / 2 + 1) : pageMaxTime;
    for (const SpiEraseCommand &erase : eraseCommands)
        geometry.eraseTypes.push_back({erase.size, erase.maxTime});
    for (const SpiEraseRegion &region : eraseRegions) {
        geometry.regions.push_back({region.start, region.size, {}});
        for (const SpiEraseCommand &erase : region.eraseCommands)
            geometry.regions.back().eraseTypes.push_back({erase.size, erase.maxTime});
    }
    geometry.chipEraseTime = chipEraseMaxTime;
    return geometry;
}

uint32_t SpiFlashType::programUnit() const
{
    return aai ? std::min(kAaiRun, size) : pageSize;
}

const SpiEraseCommand *SpiFlashType::eraseAt(uint32_t address, uint32_t blockSize) const
{
    const std::vector<SpiEraseCommand> *commands = &eraseCommands;
    for (const SpiEraseRegion &region : eraseRegions) {
        if (address >= region.start && address - region.start < region.size) {
            // A block reaching past its region would be another size there.
            if (blockSize > region.size - (address - region.start))
                return nullptr;
            commands = &region.eraseCommands;
        }
    }
    for (const SpiEraseCommand &erase : *commands) {
        if (erase.size == blockSize && address % blockSize == 0 && address < size)
            return &erase;
    }
    return nullptr;
}

std::string SpiFlashType::jedecIdText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", jedecId[0], jedecId[1], jedecId[2]);
    return text;
}

std::string SpiFlashType::reachText() const
{
    if (addressBytes == 3)
        return {};
    if (fourByteMode)
        return "past 16 MB in its 4-byte address mode (B7h, E9h)";
    if (readOpcode != 0x13)
        return "4-byte addresses only";
    std::string text = "past 16 MB by 4-byte opcodes (13h, 12h";
    for (const SpiEraseCommand &erase : eraseCommands) {
        char opcode[8];
        std::snprintf(opcode, sizeof opcode, ", %02Xh", erase.opcode);
        text += opcode;
    }
    return text + ")";
}
