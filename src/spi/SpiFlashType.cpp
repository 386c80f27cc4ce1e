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
