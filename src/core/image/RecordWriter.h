#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Builds a text file of hexadecimal records, one a line, each ending in LF.
class RecordWriter {
public:
    // `start` goes out as it is, then each byte as two upper-case hex digits.
    void write(const std::string &start, const std::vector<uint8_t> &bytes);

    std::vector<uint8_t> take() { return std::move(text_); }

private:
    std::vector<uint8_t> text_;
};
