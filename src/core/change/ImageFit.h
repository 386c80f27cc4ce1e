#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The one check of an image against the chip it is meant for, made by every command that takes
// an image (write and verify, in the window and kavlet-cli alike) before the chip is touched:
// an empty image says nothing about the chip, and one longer than the chip cannot be on it.
class ImageFit {
public:
    enum class Use { Write, Verify };

    // Why the image cannot be used ("'a.hex' is empty: nothing to write ..."), or nothing.
    static std::string problem(const std::vector<uint8_t> &image, uint32_t chipSize, const std::string &chipName,
                               const std::string &imageName, Use use);
};
