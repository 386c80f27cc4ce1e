#include "SimCh341aSpi.h"

#include "SimMicrowireTarget.h"
#include "SimSpiTarget.h"
#include "SimText.h"

#include <algorithm>

namespace {

constexpr uint8_t kUioEnd = 0x20;
constexpr uint8_t kUioKind = 0xC0;
constexpr uint8_t kUioDirections = 0x40;
constexpr uint8_t kUioLevels = 0x80;
constexpr uint8_t kUioWait = 0xC0;
constexpr uint8_t kUioValue = 0x3F;
constexpr uint8_t kUioIn = 0x00;
constexpr uint8_t kChipSelect = 0x01;
constexpr uint8_t kClock = 0x08;
constexpr uint8_t kDataOut = 0x20;
constexpr uint8_t kDataIn = 0x80;
constexpr uint8_t kClockAndDataOut = 0x28;
constexpr uint8_t kUndriven = 0xFF;

uint8_t reversed(uint8_t value)
{
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit)
        result = static_cast<uint8_t>(result << 1 | ((value >> bit) & 1));
    return result;
}

} // namespace

SimCh341aSpi::SimCh341aSpi(std::chrono::nanoseconds byteTime, std::chrono::nanoseconds uioStepTime)
    : byteTime_(byteTime), uioStepTime_(uioStepTime)
{
}

void SimCh341aSpi::insertMicrowire(std::shared_ptr<SimMicrowireTarget> part)
{
    microwire_ = std::move(part);
}

void SimCh341aSpi::insert(std::shared_ptr<SimSpiTarget> chip)
{
    chip_ = std::move(chip);
    selected_ = false;
}

void SimCh341aSpi::sync(uint64_t nowNs)
{
    const std::chrono::nanoseconds passed(nowNs > syncedNs_ ? nowNs - syncedNs_ : 0);
    if (chip_ && passed.count() > 0)
        chip_->elapse(passed);
    if (microwire_ && passed.count() > 0)
        microwire_->elapse(passed);
    syncedNs_ = std::max(syncedNs_, nowNs);
}

void SimCh341aSpi::setPins(uint8_t directions, uint8_t levels, uint64_t nowNs)
{
    const uint8_t before = static_cast<uint8_t>(levels_ & directions_);
    directions_ = directions;
    levels_ = levels;
    const uint8_t driven = static_cast<uint8_t>(levels_ & directions_);
    if (microwire_) {
        sync(nowNs);
        microwire_->setSelect(driven & kChipSelect);
        if ((driven & kClock) && !(before & kClock))
            microwire_->clockRise(driven & kDataOut);
    }
    const bool select = (directions_ & kChipSelect) && !(levels_ & kChipSelect);
    if (select == selected_)
        return;
    selected_ = select;
    if (!chip_)
        return;
    sync(nowNs);
    select ? chip_->select() : chip_->deselect();
}

uint8_t SimCh341aSpi::inputs() const
{
    const auto pins = static_cast<uint8_t>((levels_ & directions_) | (~directions_ & kUioValue) | 0x40);
    return static_cast<uint8_t>(pins | (!microwire_ || microwire_->dataOut() ? kDataIn : 0));
}

std::chrono::nanoseconds SimCh341aSpi::runUio(const uint8_t *packet, std::size_t length, uint64_t nowNs,
                                              std::vector<uint8_t> &answer)
{
    uint64_t at = nowNs;
    for (std::size_t i = 1; i < length && packet[i] != kUioEnd; ++i) {
        const uint8_t command = packet[i];
        const auto value = static_cast<uint8_t>(command & kUioValue);
        if ((command & kUioKind) != kUioWait)
            at += static_cast<uint64_t>(uioStepTime_.count());
        switch (command & kUioKind) {
        case kUioDirections:
            setPins(value, levels_, at);
            break;
        case kUioLevels:
            setPins(directions_, value, at);
            break;
        case kUioWait:
            at += value * 1000u;
            break;
        default:
            if (command != kUioIn) {
                faults_.push_back("UIO stream command " + SimText::hex(command) + " is not modelled");
                break;
            }
            sync(at);
            answer.push_back(inputs());
        }
    }
    return std::chrono::nanoseconds(at - nowNs);
}

uint8_t SimCh341aSpi::clockByte(uint8_t hostByte)
{
    if ((directions_ & kClockAndDataOut) != kClockAndDataOut) {
        faults_.push_back("SPI byte clocked with the clock or data out pin left as input");
        return kUndriven;
    }
    if (!selected_) {
        faults_.push_back("SPI byte clocked with no chip selected");
        return kUndriven;
    }
    if (!chip_)
        return kUndriven;
    // The adapter shifts bit 0 out first and puts the first bit in into bit 0.
    return reversed(chip_->exchange(reversed(hostByte)));
}

std::chrono::nanoseconds SimCh341aSpi::runSpi(const uint8_t *packet, std::size_t length, uint64_t nowNs,
                                              std::vector<uint8_t> &answer)
{
    uint64_t at = nowNs;
    for (std::size_t i = 1; i < length; ++i) {
        sync(at);
        answer.push_back(clockByte(packet[i]));
        at += static_cast<uint64_t>(byteTime_.count());
    }
    return std::chrono::nanoseconds(at - nowNs);
}
