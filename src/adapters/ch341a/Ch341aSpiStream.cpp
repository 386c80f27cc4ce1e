#include "Ch341aSpiStream.h"

#include <algorithm>
#include <iterator>

uint8_t Ch341aSpiStream::reversed(uint8_t value)
{
    uint8_t result = 0;
    for (int bit = 0; bit < 8; ++bit)
        result = static_cast<uint8_t>(result << 1 | ((value >> bit) & 1));
    return result;
}

void Ch341aSpiStream::drivePins()
{
    pins_.push_back(kUioLevels | kPinsIdle);
    pins_.push_back(kUioDirections | kPinsDriven);
}

void Ch341aSpiStream::select()
{
    pins_.push_back(kUioLevels | kPinsSelected);
}

void Ch341aSpiStream::deselect()
{
    pins_.push_back(kUioLevels | kPinsIdle);
}

void Ch341aSpiStream::wait(std::chrono::microseconds time)
{
    for (auto left = time.count(); left > 0; left -= kMaxWait)
        pins_.push_back(static_cast<uint8_t>(kUioWait | std::min<long long>(left, kMaxWait)));
}

std::vector<uint8_t> &Ch341aSpiStream::openTransfer()
{
    if (!transferOpen_)
        transfers_.emplace_back();
    transferOpen_ = true;
    return transfers_.back();
}

void Ch341aSpiStream::flushPins()
{
    // Stream command and END around at most this many pin commands.
    constexpr std::size_t perPacket = kPacket - 2;
    for (std::size_t first = 0; first < pins_.size(); first += perPacket) {
        std::vector<uint8_t> &transfer = openTransfer();
        const std::size_t count = std::min(perPacket, pins_.size() - first);
        transfer.push_back(kUio);
        transfer.insert(transfer.end(), pins_.begin() + static_cast<std::ptrdiff_t>(first),
                        pins_.begin() + static_cast<std::ptrdiff_t>(first + count));
        transfer.push_back(kUioEnd);
        transfer.resize(transfer.size() + kPacket - 2 - count, 0);
    }
    pins_.clear();
}

std::size_t Ch341aSpiStream::clock(const std::vector<uint8_t> &bytes)
{
    flushPins();
    const std::size_t first = answerLength_;
    for (std::size_t at = 0; at < bytes.size(); at += kMaxSpiBytes) {
        const std::size_t count = std::min(kMaxSpiBytes, bytes.size() - at);
        std::vector<uint8_t> &transfer = openTransfer();
        transfer.push_back(kSpi);
        std::transform(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + count), std::back_inserter(transfer), reversed);
        transferOpen_ = count == kMaxSpiBytes;
        ++answerPackets_;
        answerLength_ += count;
    }
    return first;
}

std::vector<std::vector<uint8_t>> Ch341aSpiStream::transfers()
{
    flushPins();
    transferOpen_ = false;
    return transfers_;
}
