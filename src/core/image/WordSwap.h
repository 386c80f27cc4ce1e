#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 16-bit memory's image with each word's two bytes the other way round: some tools save a x16
// 93Cxx low byte first, where the part sends its high byte first.
class WordSwap {
public:
    // Throws ImageFileError for an odd number of bytes, naming where they came from.
    static std::vector<uint8_t> swapped(std::vector<uint8_t> bytes, const std::string &source);
};
