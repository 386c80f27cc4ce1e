#include "RecordReader.h"

#include "ImageTooLargeError.h"

#include <algorithm>
#include <iterator>

namespace {

bool isBlank(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

RecordReader::RecordReader(const std::vector<uint8_t> &text, const std::string &fileName)
    : text_(text), fileName_(fileName), end_(text.size())
{
    // Editors on some systems start a UTF-8 text with a byte-order mark.
    static const uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};
    if (text_.size() >= 3 && std::equal(std::begin(byteOrderMark), std::end(byteOrderMark), text_.begin()))
        next_ = 3;
    // Old DOS tools end a text file with Ctrl-Z (1A); it is no record.
    while (end_ > next_ && (text_[end_ - 1] == 0x1A || text_[end_ - 1] == '\n' || isBlank(text_[end_ - 1])))
        --end_;
}

bool RecordReader::nextLine()
{
    while (next_ < end_) {
        const auto begin = text_.begin() + static_cast<std::ptrdiff_t>(next_);
        const auto end = std::find(begin, text_.begin() + static_cast<std::ptrdiff_t>(end_), uint8_t('\n'));
        next_ = static_cast<size_t>(end - text_.begin()) + 1;
        ++lineNumber_;
        const auto first = std::find_if_not(begin, end, isBlank);
        auto last = end;
        while (last != first && isBlank(*(last - 1)))
            --last;
        if (first != last) {
            line_.assign(first, last);
            indent_ = static_cast<size_t>(first - begin);
            return true;
        }
    }
    line_.clear();
    return false;
}

std::vector<uint8_t> RecordReader::bytesFrom(size_t from) const
{
    if ((line_.size() - from) % 2 != 0)
        fail("odd number of hex digits");
    std::vector<uint8_t> bytes;
    bytes.reserve((line_.size() - from) / 2);
    for (size_t i = from; i < line_.size(); i += 2) {
        const int high = digitValue(line_[i]);
        const int low = digitValue(line_[i + 1]);
        if (high < 0 || low < 0)
            fail("not a hex digit in column " + std::to_string(indent_ + i + (high < 0 ? 1 : 2)));
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

void RecordReader::fail(const std::string &what) const
{
    throw ImageFileError(fileName_ + ": line " + std::to_string(lineNumber_) + ": " + what);
}

void RecordReader::failTooLarge(const std::string &what) const
{
    throw ImageTooLargeError(fileName_ + ": line " + std::to_string(lineNumber_) + ": " + what);
}

void RecordReader::failFile(const std::string &what) const
{
    throw ImageFileError(fileName_ + ": " + what);
}
