#include "Crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <zlib.h>

namespace {

std::vector<uint8_t> bytesOf(const std::string &text)
{
    return {text.begin(), text.end()};
}

TEST(Crc32Test, KnownValues)
{
    EXPECT_EQ(Crc32::of(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32::of(bytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(Crc32::of({}), 0u);
    EXPECT_EQ(Crc32::of(std::vector<uint8_t>(32, 0xFF)), 0xFF6CAB0Bu);
}

TEST(Crc32Test, AgreesWithZlibWholeAndInPieces)
{
    std::mt19937 generator(7);
    for (size_t size : {size_t(1), size_t(255), size_t(2048), size_t(65536 + 3)}) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t &byte : bytes)
            byte = static_cast<uint8_t>(generator());
        const auto expected = static_cast<uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
        EXPECT_EQ(Crc32::of(bytes), expected) << size;

        Crc32 pieces;
        const size_t half = size / 2;
        pieces.add(bytes.data(), half);
        pieces.add(bytes.data() + half, size - half);
        EXPECT_EQ(pieces.value(), expected) << size;
    }
}

} // namespace
