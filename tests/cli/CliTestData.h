#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// What the command-line tests share besides the runner: a look into what the tool printed, and
// images of random bytes.
namespace CliTestData {

inline bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

inline std::vector<uint8_t> randomImage(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> image(size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(generator());
    return image;
}

} // namespace CliTestData
