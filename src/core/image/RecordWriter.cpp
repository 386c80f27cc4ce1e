#include "RecordWriter.h"

void RecordWriter::write(const std::string &start, const std::vector<uint8_t> &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    text_.insert(text_.end(), start.begin(), start.end());
    for (const uint8_t byte : bytes) {
        text_.push_back(static_cast<uint8_t>(digits[byte >> 4]));
        text_.push_back(static_cast<uint8_t>(digits[byte & 0x0F]));
    }
    text_.push_back('\n');
}
