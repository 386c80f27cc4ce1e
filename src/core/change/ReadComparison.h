#pragma once

#include "AddressRange.h"

#include <cstdint>
#include <string>
#include <vector>

// Two reads of the same addresses, compared. A read is a measurement: a chip that does not read
// the same twice is not what either read says, and what differs tells which contact to check.
class ReadComparison {
public:
    struct Difference {
        uint32_t address;
        uint8_t first;
        uint8_t again;
    };

    // first: a whole chip's bytes by address; again: the bytes of ranges read a second time,
    // one range after the other.
    static ReadComparison compare(const std::vector<uint8_t> &first, const std::vector<uint8_t> &again,
                                  const std::vector<AddressRange> &ranges);

    bool same() const { return bytes_ == 0; }
    uint32_t bytes() const { return bytes_; }
    uint32_t bits() const { return bits_; }
    // The first few, in address order.
    const std::vector<Difference> &shown() const { return shown_; }
    // "2 bits in 2 bytes differ: 01F3A0 read 5A, then 52 (bit 3); 020011 read 00, then 80
    // (bit 7)", addresses with the digits a chip of chipSize bytes needs, the first kShown
    // bytes named.
    std::string text(uint32_t chipSize) const;

    // What to look at when reads disagree, the commonest causes first.
    static const char *whatToCheck();

    static constexpr size_t kShown = 4;

private:
    uint32_t bytes_ = 0;
    uint32_t bits_ = 0;
    std::vector<Difference> shown_;
};
