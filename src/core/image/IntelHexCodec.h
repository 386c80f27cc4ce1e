#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Intel HEX: data records with 16-bit offsets, extended linear (04) and segment (02)
// address records for the upper bits, and an end-of-file record.
class IntelHexCodec {
public:
    // Throws ImageFileError naming `fileName` and the line.
    static std::vector<uint8_t> decode(const std::vector<uint8_t> &text, const std::string &fileName,
                                       uint64_t limit);
    // 16 data bytes a line; extended linear address records only when the image passes 64 KB.
    static std::vector<uint8_t> encode(const std::vector<uint8_t> &image);
};
