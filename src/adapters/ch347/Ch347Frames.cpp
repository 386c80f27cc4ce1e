#include "Ch347Frames.h"

#include <algorithm>

namespace {

void putLe16(std::vector<uint8_t> &frame, std::size_t at, unsigned value)
{
    frame[at] = static_cast<uint8_t>(value);
    frame[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The configuration's fields, by their offsets in the payload (WCH's stream_hw_cfgs).
constexpr std::size_t kMasterMode = 2;     // 0x0104: master
constexpr std::size_t kClockPolarity = 6;  // 0x0002: idles high
constexpr std::size_t kClockPhase = 8;     // 0x0001: second edge
constexpr std::size_t kSelectControl = 10; // 0x0200: chip select by command
constexpr std::size_t kPrescaler = 12;     // divisor * 8
constexpr std::size_t kFirstBit = 14;      // 0x0080: least significant first
constexpr std::size_t kInterval = 18;      // us between a write and a read
constexpr std::size_t kReadFill = 20;      // the byte clocked out while reading
constexpr std::size_t kMisc = 21;          // bits 7 and 6: the chip selects active high

constexpr uint8_t kApply = 0x80;
constexpr uint8_t kDeselect = 0x40;

} // namespace

std::vector<uint8_t> &Ch347Frames::frame(uint8_t command, std::size_t payload)
{
    std::vector<uint8_t> &frame = frames_.emplace_back(kHeader + payload, 0);
    frame[0] = command;
    putLe16(frame, 1, static_cast<unsigned>(payload));
    return frame;
}

void Ch347Frames::init(unsigned mode, unsigned divisor, std::vector<uint8_t> current)
{
    std::vector<uint8_t> &config = frame(kSpiInit, kConfigLength);
    current.resize(kConfigLength);
    std::copy(current.begin(), current.end(), config.begin() + kHeader);
    // Full duplex, 8 bits.
    putLe16(config, kHeader, 0);
    putLe16(config, kHeader + 4, 0);
    putLe16(config, kHeader + kFirstBit, 0);
    putLe16(config, kHeader + kInterval, 0);
    config[kHeader + kMisc] &= 0x3F;
    putLe16(config, kHeader + kMasterMode, 0x0104);
    putLe16(config, kHeader + kClockPolarity, (mode & 2) ? 0x0002 : 0);
    putLe16(config, kHeader + kClockPhase, (mode & 1) ? 0x0001 : 0);
    putLe16(config, kHeader + kSelectControl, 0x0200);
    putLe16(config, kHeader + kPrescaler, (divisor & 7) * 8);
    config[kHeader + kReadFill] = 0xFF;
    answers_.push_back({kSpiInit, 1, true, false});
}

void Ch347Frames::chipSelect(uint8_t flags, std::chrono::microseconds wait)
{
    std::vector<uint8_t> &control = frame(kChipSelect, 10);
    control[kHeader] = flags;
    putLe16(control, kHeader + 3, static_cast<unsigned>(std::min(wait, kMaxDelay).count()));
}

void Ch347Frames::select()
{
    chipSelect(kApply, std::chrono::microseconds(0));
}

void Ch347Frames::deselect(std::chrono::microseconds wait)
{
    chipSelect(kApply | kDeselect, wait);
}

void Ch347Frames::write(const std::vector<uint8_t> &bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += kMaxPayload) {
        const std::size_t count = std::min(kMaxPayload, bytes.size() - at);
        std::vector<uint8_t> &out = frame(kSpiWrite, count);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, out.begin() + kHeader);
        answers_.push_back({kSpiWrite, 1, true, false});
    }
    busBytes_ += bytes.size();
}

std::size_t Ch347Frames::read(uint32_t count)
{
    std::vector<uint8_t> &in = frame(kSpiRead, 4);
    putLe16(in, kHeader, count & 0xFFFF);
    putLe16(in, kHeader + 2, count >> 16);
    answers_.push_back({kSpiRead, count, false, false});
    const std::size_t first = dataLength_;
    dataLength_ += count;
    busBytes_ += count;
    return first;
}

void Ch347Frames::readConfiguration()
{
    frame(kInformation, 1)[kHeader] = 1;
    answers_.push_back({kInformation, kConfigLength, false, false});
    dataLength_ += kConfigLength;
}

void Ch347Frames::firmware()
{
    frame(kInformation, 1);
    answers_.push_back({kInformation, 0, false, true});
}

void Ch347Frames::spiAndI2cPins()
{
    std::vector<uint8_t> &functions = frame(kFunctions, 8);
    functions[kHeader] = 0x81;
    functions[kHeader + 2] = 0x81;
    functions[kHeader + 3] = 0x81;
    answers_.push_back({kFunctions, 1, true, false});
}
