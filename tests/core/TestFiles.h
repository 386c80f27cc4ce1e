#pragma once

#include "IoError.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// What the file tests share: files read and written whole, the message of an IoError, and
// images of random bytes.
namespace TestFiles {

inline std::vector<uint8_t> contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const IoError &error) {
        return error.what();
    }
    return "no error";
}

inline std::vector<uint8_t> randomImage(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> image(size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(generator());
    return image;
}

} // namespace TestFiles
