#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// Contents no chip holds by chance, the same for a seed on every run.
inline std::vector<uint8_t> randomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}
