#include "Spi25Shape.h"

#include "Spi25PartName.h"
#include "SpiChipTable.h"
#include "SpiMaster.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t kRead = 0x03, kA8 = 0x08;
// Bytes compared at each address: enough that data which is not blank or repeating differs.
constexpr uint32_t kWindow = 64;
constexpr uint8_t kMostAddressBytes = 3;

SpiCommand readCommand(uint8_t instruction, unsigned addressBytes, uint32_t address, uint32_t count)
{
    SpiCommand command{{instruction}, count};
    for (int shift = 8 * (static_cast<int>(addressBytes) - 1); shift >= 0; shift -= 8)
        command.out.push_back(static_cast<uint8_t>(address >> shift));
    return command;
}

std::vector<uint8_t> head(const std::vector<uint8_t> &bytes)
{
    return {bytes.begin(), bytes.begin() + std::min<std::size_t>(kWindow, bytes.size())};
}

// later is what earlier holds from its second byte on.
bool oneByteEarly(const std::vector<uint8_t> &later, const std::vector<uint8_t> &earlier)
{
    return std::equal(later.begin(), later.begin() + kWindow, earlier.begin() + 1);
}

// The shortest period of the bytes up to half their length; 0 when they do not repeat so.
std::size_t periodOf(const std::vector<uint8_t> &bytes)
{
    for (std::size_t period = 1; period <= bytes.size() / 2; ++period) {
        if (std::equal(bytes.begin() + period, bytes.end(), bytes.begin()))
            return period;
    }
    return 0;
}

std::string sizeText(uint32_t bytes)
{
    return bytes >= 1024 ? std::to_string(bytes / 1024) + " KB" : std::to_string(bytes) + " bytes";
}

std::string hexByte(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

} // namespace

Spi25Shape Spi25Shape::measure(SpiMaster &master)
{
    // The same all-zero address in one to four bytes: a chip taking w bytes answers the read
    // sent with k > w bytes k - w bytes early, and the one with k < w from elsewhere.
    std::vector<SpiCommand> reads;
    for (unsigned bytes = 1; bytes <= kMostAddressBytes + 1; ++bytes)
        reads.push_back(readCommand(kRead, bytes, 0, kWindow + 1));
    Spi25Shape shape;
    shape.measureWidth(master.run(reads));
    if (shape.addressBytes_)
        shape.measureSize(master);
    return shape;
}

void Spi25Shape::measureWidth(const std::vector<std::vector<uint8_t>> &reads)
{
    // early[i]: the read sent with i + 2 address bytes is the one sent with i + 1, a byte early.
    std::vector<bool> early;
    for (std::size_t i = 0; i + 1 < reads.size(); ++i)
        early.push_back(oneByteEarly(reads[i + 1], reads[i]));
    // A chip that takes w bytes: so from w on, and not at w - 1, where its address ran on into
    // the FFh the master clocks while it reads.
    std::optional<uint8_t> width;
    for (std::size_t bytes = early.size(); bytes >= 1 && early[bytes - 1]; --bytes)
        width = static_cast<uint8_t>(bytes);
    if (!width) {
        why_ = "reads sent with 1 to 4 address bytes do not follow one another as any width gives";
        return;
    }
    start_ = head(reads[*width - 1]);
    // The read sent with the most bytes holds data only, whatever the width: blank or repeating
    // there, every width reads alike.
    const std::size_t period = std::max(periodOf(start_), periodOf(head(reads.back())));
    if (period == 1)
        why_ = "its first " + std::to_string(kWindow) + " bytes all read " + hexByte(start_.front())
               + (start_.front() == 0xFF ? ", as a blank chip does" : "");
    else if (period > 1)
        why_ = "its first bytes repeat every " + std::to_string(period) + " bytes";
    else
        addressBytes_ = width;
}

void Spi25Shape::measureSize(SpiMaster &master)
{
    // Where a read brings back the start, the address has wrapped: from the smallest size of
    // each width on, each one twice the last; none wraps: the width's whole range.
    const unsigned width = *addressBytes_;
    const uint32_t smallest = width == 1 ? 128 : 1u << (8 * (width - 1));
    const uint32_t range = 1u << (8 * width);
    std::vector<uint32_t> ends;
    for (uint32_t end = smallest; end < range; end *= 2)
        ends.push_back(end);
    std::vector<SpiCommand> reads;
    for (const uint32_t end : ends)
        reads.push_back(readCommand(kRead, width, end, kWindow));
    // A 1-byte chip of 512 bytes takes A8 in the instruction.
    if (width == 1)
        reads.push_back(readCommand(kRead | kA8, width, 0, kWindow));
    const std::vector<std::vector<uint8_t>> answers = master.run(reads);
    std::optional<uint32_t> wraps;
    for (std::size_t i = ends.size(); i-- > 0 && answers[i] == start_;)
        wraps = ends[i];
    if (wraps || width > 1) {
        size_ = wraps.value_or(range);
        return;
    }
    const std::vector<uint8_t> &high = answers.back();
    if (high == start_)
        size_ = 256; // A8 is not an address bit of this chip
    else if (std::all_of(high.begin(), high.end(), [](uint8_t b) { return b == 0xFF; })) {
        atLeast_ = 256;
        why_ = "it holds more than 128 bytes, and a read with A8 set in the instruction reads FFh: it holds 256 "
               "and ignores A8, or 512 with its upper half blank";
    }
    else
        size_ = 512;
}

std::vector<const Spi25Type *> Spi25Shape::lookalikes() const
{
    std::vector<const Spi25Type *> parts;
    if (!addressBytes_)
        return parts;
    // A wrap is seen where the chip ends, or earlier on a larger one whose data repeats: never
    // on a smaller one.
    for (bool larger : {false, true}) {
        for (const Spi25Type &part : SpiChipTable::eeproms()) {
            const uint32_t least = size_ ? *size_ + (larger ? 1 : 0) : atLeast_;
            if (part.addressBytes == *addressBytes_ && part.size >= least && (larger || !size_ || part.size == *size_))
                parts.push_back(&part);
        }
        if (!parts.empty() || !size_)
            break;
    }
    std::stable_sort(parts.begin(), parts.end(), [](const Spi25Type *a, const Spi25Type *b) { return a->size < b->size; });
    return parts;
}

std::string Spi25Shape::lookalikeText() const
{
    const std::vector<const Spi25Type *> parts = lookalikes();
    if (parts.empty())
        return "no 25xx part of the chip table reads so";
    std::vector<std::string> names;
    for (const Spi25Type *part : parts)
        names.push_back(part->name);
    std::string text = "it reads like a " + Spi25PartName::oneOf(names);
    if (size_ && parts.front()->size != *size_)
        text += " whose data repeats every " + sizeText(*size_);
    return text;
}

std::string Spi25Shape::describe() const
{
    if (!addressBytes_)
        return "its address width and size cannot be told by reading (" + why_ + ")";
    std::string text = "it takes " + std::to_string(*addressBytes_) + "-byte addresses (measured)";
    text += size_ ? " and holds " + sizeText(*size_) + " (its address wraps there, measured)"
                  : "; its size cannot be told by reading (" + why_ + ")";
    return text + ": " + lookalikeText();
}

std::string Spi25Shape::misfit(const Spi25Type &named) const
{
    if (!addressBytes_)
        return {};
    if (*addressBytes_ != named.addressBytes)
        return "the chip in the socket takes " + std::to_string(*addressBytes_) + "-byte addresses, a " + named.name
               + " takes " + std::to_string(named.addressBytes) + "; " + lookalikeText();
    // Never fewer bytes than where the address was seen to wrap; fewer than named only if the
    // data does not repeat.
    std::string holds = "more than " + sizeText(atLeast_ / 2) + " (its address does not wrap there)";
    if (size_)
        holds = sizeText(*size_) + " (its address wraps there"
                + (*size_ < named.size ? ", unless its data repeats every " + sizeText(*size_) + ")" : ")");
    if (!(size_ && *size_ != named.size) && named.size >= atLeast_)
        return {};
    std::string text = "the chip in the socket takes " + std::to_string(*addressBytes_) + "-byte addresses as a "
                       + named.name + " does, but holds " + holds + ", and a " + named.name + " "
                       + sizeText(named.size) + "; " + lookalikeText();
    // Reading cannot tell a smaller chip from a larger one whose data repeats: a way through
    // for the second, clearing only what the first would hold.
    const std::vector<const Spi25Type *> smaller = lookalikes();
    if (size_ && *size_ < named.size && !smaller.empty() && smaller.front()->size == *size_)
        text += " (if it is a " + named.name + " whose data repeats so, erase it as a " + smaller.front()->name
                + " first: that clears its first " + sizeText(*size_) + " only, after a backup)";
    return text;
}

std::string Spi25Shape::unmeasured(const Spi25Type &named) const
{
    if (addressBytes_ && size_)
        return {};
    return std::string(addressBytes_ ? "the size" : "the address width and size") + " of the chip in the socket "
           + "cannot be told by reading (" + why_ + "): it is taken to be the " + named.name + " named";
}
