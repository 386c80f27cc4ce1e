#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The CRC-32 of zlib, Ethernet and PNG (reflected polynomial EDB88320, all ones in and out):
// the one other tools print for a file, so a user can compare an image with theirs.
class Crc32 {
public:
    void add(const uint8_t *data, size_t size);
    uint32_t value() const { return ~state_; }

    static uint32_t of(const std::vector<uint8_t> &bytes);

private:
    uint32_t state_ = 0xFFFFFFFF;
};
