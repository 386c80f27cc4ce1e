#include "ReadComparison.h"

#include "ChipAddress.h"
#include "HexDigits.h"

#include <bitset>
#include <stdexcept>

namespace {

// "bit 3", "bits 0 and 5", "bits 0, 2 and 7"
std::string bitsText(uint8_t flipped)
{
    std::vector<int> bits;
    for (int bit = 0; bit < 8; ++bit) {
        if (flipped & (1u << bit))
            bits.push_back(bit);
    }
    std::string text = bits.size() == 1 ? "bit " : "bits ";
    for (size_t i = 0; i < bits.size(); ++i) {
        if (i > 0)
            text += i + 1 == bits.size() ? " and " : ", ";
        text += std::to_string(bits[i]);
    }
    return text;
}

std::string counted(uint32_t count, const char *one, const char *many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

ReadComparison ReadComparison::compare(const std::vector<uint8_t> &first, const std::vector<uint8_t> &again,
                                       const std::vector<AddressRange> &ranges)
{
    ReadComparison result;
    size_t index = 0;
    for (const AddressRange &range : ranges) {
        if (range.end() > first.size() || index + range.size > again.size())
            throw std::invalid_argument("read comparison: a range past the bytes read");
        for (uint32_t address = range.address; address < range.end(); ++address, ++index) {
            const uint8_t flipped = first[address] ^ again[index];
            if (!flipped)
                continue;
            ++result.bytes_;
            result.bits_ += static_cast<uint32_t>(std::bitset<8>(flipped).count());
            if (result.shown_.size() < kShown)
                result.shown_.push_back({address, first[address], again[index]});
        }
    }
    return result;
}

std::string ReadComparison::text(uint32_t chipSize) const
{
    std::string text = counted(bits_, "bit", "bits") + " in " + counted(bytes_, "byte", "bytes")
                       + (bits_ == 1 ? " differs: " : " differ: ");
    for (size_t i = 0; i < shown_.size(); ++i) {
        const Difference &d = shown_[i];
        text += (i > 0 ? "; " : "") + ChipAddress::text(d.address, chipSize) + " read " + hexDigits(d.first, 2)
                + ", then " + hexDigits(d.again, 2) + " (" + bitsText(d.first ^ d.again) + ")";
    }
    if (bytes_ > shown_.size())
        text += "; and " + counted(bytes_ - static_cast<uint32_t>(shown_.size()), "more byte", "more bytes");
    return text;
}

const char *ReadComparison::whatToCheck()
{
    return "check the clip (seated square on the chip, every pin touching), the chip's power (its supply, and "
           "that the adapter's voltage is the chip's), and the board (a processor on it may be using the bus: hold "
           "it in reset or take the board's power away)";
}
