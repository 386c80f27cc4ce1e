#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Collects data records into an image from address 0; addresses no record names stay FF,
// as in an erased chip; a record without data names no address. An address named twice must hold the same value both times: which of
// two different ones the author meant cannot be known.
class ImageBuilder {
public:
    explicit ImageBuilder(uint64_t limit) : limit_(limit) {}

    // Why the `count` bytes at `address` cannot be taken, or empty when they fit below the
    // limit and agree with what earlier records put there.
    std::string refusal(uint64_t address, const uint8_t *data, size_t count) const;
    // Whether the bytes lie below the limit (a refusal of those that do is a contradiction).
    bool fits(uint64_t address, size_t count) const { return count == 0 || address + count <= limit_; }
    void put(uint64_t address, const uint8_t *data, size_t count);

    std::vector<uint8_t> take() { return std::move(image_); }

private:
    uint64_t limit_;
    std::vector<uint8_t> image_;
    std::vector<bool> named_; // per address: a record has put a value there
};
