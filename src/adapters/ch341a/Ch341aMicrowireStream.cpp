#include "Ch341aMicrowireStream.h"

#include <algorithm>

void Ch341aMicrowireStream::push(uint8_t command)
{
    if (commands_.size() % kCommandsPerPacket == 0)
        packetReads_ = false;
    commands_.push_back(command);
    if (command != kIn)
        return;
    ++answerLength_;
    if (!packetReads_)
        ++answerPackets_;
    packetReads_ = true;
}

void Ch341aMicrowireStream::setLevels(uint8_t levels)
{
    levels_ = levels;
    push(static_cast<uint8_t>(kLevels | levels));
}

void Ch341aMicrowireStream::drivePins()
{
    setLevels(kOthers);
    push(kDirections | kDriven);
}

void Ch341aMicrowireStream::select()
{
    setLevels(kOthers | kSelect);
}

void Ch341aMicrowireStream::deselect()
{
    setLevels(static_cast<uint8_t>(levels_ & ~(kClock | kDataIn)));
    setLevels(kOthers);
}

void Ch341aMicrowireStream::clock(bool dataIn, bool sampled)
{
    setLevels(static_cast<uint8_t>((levels_ & ~(kClock | kDataIn)) | (dataIn ? kDataIn : 0)));
    if (sampled)
        push(kIn);
    setLevels(levels_ | kClock);
}

void Ch341aMicrowireStream::sample()
{
    push(kIn);
}

void Ch341aMicrowireStream::wait(std::chrono::microseconds time)
{
    for (auto left = time.count(); left > 0; left -= kMaxWait)
        push(static_cast<uint8_t>(kWait | std::min<long long>(left, kMaxWait)));
}

std::vector<std::vector<uint8_t>> Ch341aMicrowireStream::transfers() const
{
    std::vector<std::vector<uint8_t>> transfers;
    for (std::size_t first = 0; first < commands_.size(); first += kCommandsPerPacket) {
        if (first % (kCommandsPerPacket * kPacketsPerTransfer) == 0)
            transfers.emplace_back();
        std::vector<uint8_t> &transfer = transfers.back();
        const std::size_t count = std::min(kCommandsPerPacket, commands_.size() - first);
        transfer.push_back(kUio);
        transfer.insert(transfer.end(), commands_.begin() + static_cast<std::ptrdiff_t>(first),
                        commands_.begin() + static_cast<std::ptrdiff_t>(first + count));
        transfer.push_back(kEnd);
        transfer.resize(transfer.size() + kCommandsPerPacket - count, 0);
    }
    return transfers;
}
