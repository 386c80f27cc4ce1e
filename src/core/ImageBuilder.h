#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Collects data records into an image from address 0; addresses no record names stay FF,
// as in an erased chip.
class ImageBuilder {
public:
    explicit ImageBuilder(uint64_t limit) : limit_(limit) {}

    // Why `count` bytes at `address` cannot be taken, or empty when they fit below the limit.
    std::string refusal(uint64_t address, uint64_t count) const;
    void put(uint64_t address, const uint8_t *data, size_t count);

    std::vector<uint8_t> take() { return std::move(image_); }

private:
    uint64_t limit_;
    std::vector<uint8_t> image_;
};
