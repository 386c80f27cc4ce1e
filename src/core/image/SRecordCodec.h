#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Motorola S-records: S1/S2/S3 data records with 16-, 24- or 32-bit addresses, an S0
// header, S5/S6 record counts and S9/S8/S7 end records.
class SRecordCodec {
public:
    // Throws ImageFileError naming `fileName` and the line.
    static std::vector<uint8_t> decode(const std::vector<uint8_t> &text, const std::string &fileName,
                                       uint64_t limit);
    // 16 data bytes a line, in the shortest record type that has at least addressBytes (2 to 4)
    // and reaches the image's last address, and the end record that goes with it.
    static std::vector<uint8_t> encode(const std::vector<uint8_t> &image, unsigned addressBytes = 2);
};
