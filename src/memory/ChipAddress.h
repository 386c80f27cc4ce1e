#pragma once

#include <cstdint>
#include <cstddef>
#include <string>

// How every report writes an address on a chip: upper-case hex with as many digits as the
// chip's last address needs, four at least (the classic sizes), and all eight of a 4-byte
// address on a chip over 16 MB; so one report of one chip never mixes widths. An address past
// the end (a size) takes more digits where it needs them.
class ChipAddress {
public:
    static int digits(uint64_t chipSize)
    {
        int digits = 1;
        for (uint64_t last = chipSize > 0 ? chipSize - 1 : 0; last >>= 4;)
            ++digits;
        return digits < 4 ? 4 : digits > 6 ? 8 : digits;
    }

    static std::string text(uint64_t address, uint64_t chipSize)
    {
        std::string text;
        for (uint64_t rest = address; rest != 0; rest >>= 4)
            text.insert(text.begin(), "0123456789ABCDEF"[rest & 0xF]);
        const std::size_t width = static_cast<std::size_t>(digits(chipSize));
        return text.size() < width ? std::string(width - text.size(), '0') + text : text;
    }
};
