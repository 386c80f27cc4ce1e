#include "FtdiMpsse.h"

#include <algorithm>

uint16_t FtdiMpsse::divisorFor(uint32_t hz)
{
    if (hz == 0)
        return 0xFFFF;
    // Smallest d with 60 MHz / (2 (1 + d)) <= hz.
    const uint64_t halfBase = kBaseHz / 2;
    const uint64_t d = (halfBase + hz - 1) / hz;
    return static_cast<uint16_t>(std::min<uint64_t>(0xFFFF, d == 0 ? 0 : d - 1));
}

uint32_t FtdiMpsse::clockHz(uint16_t divisor)
{
    return kBaseHz / (2 * (1 + uint32_t(divisor)));
}

uint16_t FtdiMpsse::threePhaseDivisorFor(uint32_t hz)
{
    return divisorFor(static_cast<uint32_t>(std::min<uint64_t>(UINT32_MAX, uint64_t(hz) * 3 / 2)));
}

uint32_t FtdiMpsse::threePhaseClockHz(uint16_t divisor)
{
    return clockHz(divisor) * 2 / 3;
}

FtdiMpsse &FtdiMpsse::divideBy5(bool on)
{
    return raw(on ? kDivideBy5On : kDivideBy5Off);
}

FtdiMpsse &FtdiMpsse::threePhase(bool on)
{
    return raw(on ? kThreePhaseOn : kThreePhaseOff);
}

FtdiMpsse &FtdiMpsse::adaptiveOff()
{
    return raw(kAdaptiveOff);
}

FtdiMpsse &FtdiMpsse::loopbackOff()
{
    return raw(kLoopbackOff);
}

FtdiMpsse &FtdiMpsse::divisor(uint16_t divisor)
{
    bytes_.insert(bytes_.end(), {kSetDivisor, static_cast<uint8_t>(divisor), static_cast<uint8_t>(divisor >> 8)});
    return *this;
}

FtdiMpsse &FtdiMpsse::lowBits(uint8_t levels, uint8_t outputs)
{
    bytes_.insert(bytes_.end(), {kSetLowBits, levels, outputs});
    return *this;
}

FtdiMpsse &FtdiMpsse::readLowBits()
{
    ++answers_;
    return raw(kGetLowBits);
}

FtdiMpsse &FtdiMpsse::driveZeroOnly(uint8_t low, uint8_t high)
{
    bytes_.insert(bytes_.end(), {kDriveZeroOnly, low, high});
    return *this;
}

void FtdiMpsse::lengthPrefixed(uint8_t opcode, std::size_t count)
{
    const std::size_t length = count - 1;
    bytes_.insert(bytes_.end(), {opcode, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
    clocks_ += 8 * uint64_t(count);
}

namespace {

// A shifting command carries at most kMaxBytes: longer runs take several.
template <typename Each>
void inChunks(std::size_t count, Each each)
{
    for (std::size_t done = 0; done < count; done += std::min(FtdiMpsse::kMaxBytes, count - done))
        each(done, std::min(FtdiMpsse::kMaxBytes, count - done));
}

} // namespace

FtdiMpsse &FtdiMpsse::bytesOut(const uint8_t *data, std::size_t count)
{
    inChunks(count, [&](std::size_t done, std::size_t chunk) {
        lengthPrefixed(kBytesOutFalling, chunk);
        bytes_.insert(bytes_.end(), data + done, data + done + chunk);
    });
    return *this;
}

FtdiMpsse &FtdiMpsse::bytesIn(std::size_t count)
{
    inChunks(count, [&](std::size_t, std::size_t chunk) { lengthPrefixed(kBytesInRising, chunk); });
    answers_ += count;
    return *this;
}

FtdiMpsse &FtdiMpsse::bitsOut(uint8_t bits, unsigned count)
{
    bytes_.insert(bytes_.end(), {kBitsOutFalling, static_cast<uint8_t>(count - 1), bits});
    clocks_ += count;
    return *this;
}

FtdiMpsse &FtdiMpsse::bitsIn(unsigned count)
{
    bytes_.insert(bytes_.end(), {kBitsInRising, static_cast<uint8_t>(count - 1)});
    clocks_ += count;
    ++answers_;
    return *this;
}

FtdiMpsse &FtdiMpsse::idleBytes(std::size_t bytes)
{
    inChunks(bytes, [&](std::size_t, std::size_t chunk) { lengthPrefixed(kIdleBytes, chunk); });
    return *this;
}

FtdiMpsse &FtdiMpsse::sendImmediate()
{
    return raw(kSendImmediate);
}

FtdiMpsse &FtdiMpsse::raw(uint8_t byte)
{
    bytes_.push_back(byte);
    return *this;
}

void FtdiMpsse::clear()
{
    bytes_.clear();
    answers_ = 0;
    clocks_ = 0;
}
