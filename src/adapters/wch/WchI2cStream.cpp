#include "WchI2cStream.h"

#include <algorithm>

std::size_t WchI2cStream::freeBytes() const
{
    if (bytes_.size() == packetStart_)
        return 0;
    // One byte stays free for END.
    return dialect_.packet - 1 - (bytes_.size() - packetStart_);
}

void WchI2cStream::makeRoom(std::size_t commandBytes, std::size_t answerBytes)
{
    if (freeBytes() >= commandBytes && packetAnswers_ + answerBytes <= dialect_.packet)
        return;
    closePacket();
    command(kStream);
}

void WchI2cStream::closePacket()
{
    if (bytes_.size() > packetStart_) {
        command(kEnd);
        bytes_.resize(packetStart_ + dialect_.packet, kEnd);
    }
    packetStart_ = bytes_.size();
    packetAnswers_ = 0;
}

void WchI2cStream::set(uint8_t speed)
{
    closePacket();
    makeRoom(1, 0);
    command(static_cast<uint8_t>(kSet | (speed & dialect_.speedMask)));
    closePacket();
}

std::size_t WchI2cStream::delayLength(std::chrono::microseconds time)
{
    if (time.count() <= 0)
        return 0;
    if (time.count() <= static_cast<long>(kMaxWait))
        return 1;
    const auto ms = static_cast<std::size_t>(std::chrono::ceil<std::chrono::milliseconds>(time).count());
    return (ms + kMaxWait - 1) / kMaxWait;
}

void WchI2cStream::delay(std::chrono::microseconds time)
{
    if (time.count() <= 0)
        return;
    if (time.count() <= static_cast<long>(kMaxWait)) {
        makeRoom(1, 0);
        command(static_cast<uint8_t>(kWaitUs | time.count()));
        return;
    }
    // Longer waits in whole milliseconds, rounded up: a wait in microsecond steps would fill packets.
    for (auto ms = std::chrono::ceil<std::chrono::milliseconds>(time).count(); ms > 0;) {
        const auto step = std::min<long>(ms, kMaxWait);
        makeRoom(1, 0);
        command(static_cast<uint8_t>(kWaitMs | step));
        ms -= step;
    }
}

void WchI2cStream::start()
{
    makeRoom(1, 0);
    command(kStart);
}

void WchI2cStream::stop()
{
    makeRoom(1, 0);
    command(kStop);
}

std::size_t WchI2cStream::send(const std::vector<uint8_t> &bytes)
{
    const std::size_t first = answers_;
    auto next = bytes.begin();
    while (next != bytes.end()) {
        const std::size_t answered = dialect_.everyByteAnswered ? 1 : 0;
        makeRoom(2, answered);
        auto count = std::min({static_cast<std::size_t>(bytes.end() - next), freeBytes() - 1, dialect_.maxCount});
        if (answered)
            count = std::min(count, dialect_.packet - packetAnswers_);
        packetAnswers_ += answered * count;
        answers_ += answered * count;
        command(static_cast<uint8_t>(kOut | count));
        bytes_.insert(bytes_.end(), next, next + static_cast<std::ptrdiff_t>(count));
        next += static_cast<std::ptrdiff_t>(count);
    }
    return first;
}

std::size_t WchI2cStream::sendChecked(uint8_t value)
{
    makeRoom(2, 1);
    command(kOut);
    command(value);
    ++packetAnswers_;
    return answers_++;
}

std::size_t WchI2cStream::receive(std::size_t length, bool acknowledgeLast)
{
    const std::size_t first = answers_;
    if (length == 0)
        return first;
    std::size_t acknowledged = acknowledgeLast ? length : length - 1;
    while (acknowledged > 0) {
        makeRoom(1, 1);
        const std::size_t count = std::min({acknowledged, dialect_.packet - packetAnswers_, dialect_.maxCount});
        command(static_cast<uint8_t>(kIn | count));
        packetAnswers_ += count;
        answers_ += count;
        acknowledged -= count;
    }
    if (!acknowledgeLast) {
        makeRoom(1, 1);
        command(kIn);
        ++packetAnswers_;
        ++answers_;
    }
    return first;
}

std::vector<uint8_t> WchI2cStream::packets() const
{
    std::vector<uint8_t> packets = bytes_;
    if (packets.size() > packetStart_)
        packets.push_back(kEnd);
    return packets;
}
