#include "SimCh347Spi.h"

#include "SimSpiTarget.h"

#include <algorithm>

namespace {

constexpr uint32_t kBaseClockHz = 60'000'000;
constexpr std::size_t kConfigLength = 26;
constexpr uint8_t kUndriven = 0xFF;
constexpr uint8_t kApply = 0x80;
constexpr uint8_t kDeselect = 0x40;
constexpr uint8_t kDeselectAfter = 0x20;

unsigned le16(const uint8_t *at)
{
    return at[0] | unsigned{at[1]} << 8;
}

} // namespace

SimCh347Spi::SimCh347Spi(std::chrono::nanoseconds frameTime) : frameTime_(frameTime), configuration_(kConfigLength)
{
    configuration_[2] = 0x04;
    configuration_[3] = 0x01;
    configuration_[11] = 0x02;
    configuration_[14] = 0x80;
    configuration_[16] = 7;
}

void SimCh347Spi::insert(std::shared_ptr<SimSpiTarget> chip)
{
    chip_ = std::move(chip);
    selected_ = false;
}

uint32_t SimCh347Spi::clockHz() const
{
    return configured_ ? kBaseClockHz >> divisor_ : 0;
}

std::chrono::nanoseconds SimCh347Spi::byteTime() const
{
    return std::chrono::nanoseconds(uint64_t{8'000'000'000} / clockHz());
}

void SimCh347Spi::sync(uint64_t nowNs)
{
    if (chip_ && nowNs > syncedNs_)
        chip_->elapse(std::chrono::nanoseconds(nowNs - syncedNs_));
    syncedNs_ = std::max(syncedNs_, nowNs);
}

uint8_t SimCh347Spi::configure(const uint8_t *payload, std::size_t length, uint64_t nowNs)
{
    if (length != kConfigLength) {
        faults_.push_back("a configuration of " + std::to_string(length) + " bytes");
        return 1;
    }
    sync(nowNs);
    const auto field = [payload](std::size_t at) { return le16(payload + at); };
    if (field(0) != 0 || field(2) != 0x0104 || field(4) != 0)
        faults_.push_back("a configuration other than a full-duplex 8-bit master");
    if (field(6) != 0 || field(8) != 0)
        faults_.push_back("SPI mode " + std::to_string((field(6) & 2) | (field(8) & 1)) + ", which no flash is driven in");
    if (field(14) != 0)
        faults_.push_back("least significant bit first");
    if (payload[21] & 0xC0)
        faults_.push_back("a chip select active high");
    if (field(12) % 8 != 0 || field(12) / 8 > 7) {
        faults_.push_back("prescaler " + std::to_string(field(12)));
        return 1;
    }
    divisor_ = field(12) / 8;
    readFill_ = payload[20];
    configuration_.assign(payload, payload + length);
    configured_ = true;
    return 0;
}

std::chrono::nanoseconds SimCh347Spi::chipSelect(const uint8_t *payload, std::size_t length, uint64_t nowNs)
{
    if (length != 10) {
        faults_.push_back("a chip select frame of " + std::to_string(length) + " bytes");
        return frameTime_;
    }
    if (payload[5] & kApply)
        faults_.push_back("CS1 driven, with no socket on it");
    if (payload[0] & kDeselectAfter)
        faults_.push_back("a deselect after the operation, which the model does not run");
    auto taken = frameTime_;
    if (!(payload[0] & kApply))
        return taken;
    const bool select = !(payload[0] & kDeselect);
    const uint64_t at = nowNs + static_cast<uint64_t>(taken.count());
    if (select != selected_ && chip_) {
        sync(at);
        select ? chip_->select() : chip_->deselect();
    }
    selected_ = select;
    taken += std::chrono::microseconds(le16(payload + (select ? 1 : 3)));
    return taken;
}

uint8_t SimCh347Spi::corrupted(uint8_t value)
{
    noise_ = noise_ * 1103515245u + 12345u;
    if (clockHz() <= corruptAboveHz_ || (noise_ >> 16) % 64 != 0)
        return value;
    return static_cast<uint8_t>(value ^ (1u << ((noise_ >> 8) % 8)));
}

uint8_t SimCh347Spi::clockByte(uint8_t hostByte)
{
    if (!configured_) {
        faults_.push_back("SPI byte clocked before a configuration was taken");
        return kUndriven;
    }
    if (!selected_) {
        faults_.push_back("SPI byte clocked with no chip selected");
        return kUndriven;
    }
    return chip_ ? corrupted(chip_->exchange(hostByte)) : kUndriven;
}

std::chrono::nanoseconds SimCh347Spi::write(const uint8_t *payload, std::size_t length, uint64_t nowNs)
{
    uint64_t at = nowNs + static_cast<uint64_t>(frameTime_.count());
    for (std::size_t i = 0; i < length; ++i) {
        sync(at);
        clockByte(payload[i]);
        at += configured_ ? static_cast<uint64_t>(byteTime().count()) : 0;
    }
    return std::chrono::nanoseconds(at - nowNs);
}

std::chrono::nanoseconds SimCh347Spi::read(std::size_t count, uint64_t nowNs, std::vector<uint8_t> &answer)
{
    uint64_t at = nowNs + static_cast<uint64_t>(frameTime_.count());
    for (std::size_t i = 0; i < count; ++i) {
        sync(at);
        answer.push_back(clockByte(readFill_));
        at += configured_ ? static_cast<uint64_t>(byteTime().count()) : 0;
    }
    return std::chrono::nanoseconds(at - nowNs);
}
