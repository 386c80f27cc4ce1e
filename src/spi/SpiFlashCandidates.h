#pragma once

#include "SpiFlashType.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The chip table's parts a chip may be by its JEDEC ID: those that serve an SFDP table as the
// chip does or not, else every part of that ID. Several makers reused an ID for parts that
// erase or protect differently; where they do, a change must wait for the user to name the part.
class SpiFlashCandidates {
public:
    SpiFlashCandidates(const std::array<uint8_t, 3> &id, bool answersSfdp);

    const std::vector<const SpiFlashType *> &parts() const { return parts_; }
    // "the MX25L1605D or the MX25L1605", with "and" or "or".
    std::string names(const char *conjunction) const;
    // What a change uses that is not alike on every part, each with every part's value
    // ("erase: the MX25L1605D's 4 KB (20h), 64 KB (D8h), the MX25L1605's 64 KB (D8h)"); empty
    // when they agree, or for one part.
    std::string differences() const;
    // The first part with the longest of the parts' maximum times. Throws std::logic_error
    // without parts.
    SpiFlashType first() const;

private:
    std::vector<const SpiFlashType *> parts_;
};
