#pragma once

#include <cstdint>
#include <vector>

// An SFDP space laid out by hand from JESD216: header, parameter headers, tables at 30h and
// (the 4-byte address instruction table) 80h. Written apart from the parser it tests.
inline std::vector<uint8_t> sfdpImage(const std::vector<uint32_t> &basic, const std::vector<uint32_t> &fourByte = {},
                                      uint8_t basicMinor = 6)
{
    std::vector<uint8_t> bytes(0x80 + 4 * fourByte.size(), 0xFF);
    auto put = [&bytes](std::size_t at, uint32_t dword) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(dword >> (8 * i));
    };
    bytes[0] = 'S', bytes[1] = 'F', bytes[2] = 'D', bytes[3] = 'P';
    bytes[4] = basicMinor, bytes[5] = 1, bytes[6] = fourByte.empty() ? 0 : 1, bytes[7] = 0xFF;
    // ID LSB, minor, major, length in DWORDs; pointer (3 bytes), ID MSB.
    bytes[8] = 0x00, bytes[9] = basicMinor, bytes[10] = 1, bytes[11] = static_cast<uint8_t>(basic.size());
    put(12, 0xFF000030);
    if (!fourByte.empty()) {
        bytes[16] = 0x84, bytes[17] = 0, bytes[18] = 1, bytes[19] = static_cast<uint8_t>(fourByte.size());
        put(20, 0xFF000080);
    }
    for (std::size_t i = 0; i < basic.size(); ++i)
        put(0x30 + 4 * i, basic[i]);
    for (std::size_t i = 0; i < fourByte.size(); ++i)
        put(0x80 + 4 * i, fourByte[i]);
    return bytes;
}

// A 32 Mbit part's JESD216B table: 4 KB (20h), 32 KB (52h) and 64 KB (D8h) erases; erase
// typicals 48/128/160 ms, times 10 to the max; page 256, program 448 us times 8; chip erase
// 12 s times 8; 3-byte addresses.
inline std::vector<uint32_t> basicTable32Mbit()
{
    return {0xFFF920E5, 0x01FFFFFF, 0x6B08EB44, 0x3B42BB08, 0xFFFFFFFE, 0xFF00FFFF, 0xEB40FFFF,
            0x520F200C, 0xFF00D810, 0x00A53A24, 0xC2002683, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
            0xFFFFFFFF, 0xFFFFFFFF};
}
