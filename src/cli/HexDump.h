#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// 16 bytes a row: "0040  41 42 ... 4F  ABC...", address and hex in upper case, bytes that are not
// printable ASCII shown as '.'. The address has the width of the image's last one.
class HexDump {
public:
    static std::string row(uint32_t address, const uint8_t *bytes, size_t count, uint64_t imageSize);
    static void print(std::ostream &out, const std::vector<uint8_t> &image);
};
