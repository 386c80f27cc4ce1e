#pragma once

#include <cctype>
#include <cstdint>
#include <ostream>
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

// One SPI memory through one adapter model, for the tests that run each of a list.
struct SpiCase {
    const char *adapter;
    const char *device;
    const char *model; // the simulated part, whose file keeps it
    size_t bytes;
};

inline void PrintTo(const SpiCase &run, std::ostream *out)
{
    *out << run.adapter << ' ' << run.device;
}

// As a test's name: adapter_device, with '_' for what is not a letter or digit.
inline std::string nameOf(const SpiCase &run)
{
    std::string name = std::string(run.adapter) + "_" + run.device;
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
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
