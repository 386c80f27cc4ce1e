#include "SpiFlashType.h"

#include <cstdio>

MemoryGeometry SpiFlashType::geometry() const
{
    MemoryGeometry geometry;
    geometry.size = size;
    geometry.pageSize = pageSize;
    geometry.pageTime = pageMaxTime;
    for (const SpiEraseCommand &erase : eraseCommands)
        geometry.eraseTypes.push_back({erase.size, erase.maxTime});
    geometry.chipEraseTime = chipEraseMaxTime;
    return geometry;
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
