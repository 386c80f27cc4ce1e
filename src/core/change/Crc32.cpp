#include "Crc32.h"

#include <array>

namespace {

constexpr uint32_t polynomial = 0xEDB88320;

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t value = byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ polynomial : value >> 1;
        table[byte] = value;
    }
    return table;
}

constexpr std::array<uint32_t, 256> table = makeTable();

} // namespace

void Crc32::add(const uint8_t *data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        state_ = table[(state_ ^ data[i]) & 0xFF] ^ (state_ >> 8);
}

uint32_t Crc32::of(const std::vector<uint8_t> &bytes)
{
    Crc32 crc;
    crc.add(bytes.data(), bytes.size());
    return crc.value();
}
