#include "Ch341aMaster.h"

#include "Ch341aErrors.h"
#include "Ch341aStream.h"
#include "I2cError.h"
#include "UsbBulkPipe.h"

#include <algorithm>

Ch341aMaster::Ch341aMaster(std::shared_ptr<UsbBulkPipe> pipe, Speed speed) : pipe_(std::move(pipe)), speed_(speed)
{
}

Ch341aMaster::~Ch341aMaster() = default;

std::string Ch341aMaster::name() const
{
    return "CH341A at " + pipe_->location();
}

unsigned Ch341aMaster::kilohertz(Speed speed)
{
    static constexpr unsigned rates[] = {20, 100, 400, 750};
    return rates[static_cast<unsigned>(speed)];
}

Ch341aMaster::Speed Ch341aMaster::speedFor(unsigned kilohertz)
{
    for (Speed speed : {Speed::Khz20, Speed::Khz100, Speed::Khz400, Speed::Khz750}) {
        if (Ch341aMaster::kilohertz(speed) == kilohertz)
            return speed;
    }
    throw I2cError("the CH341A runs its bus at 20, 100, 400 or 750 kHz, not " + std::to_string(kilohertz));
}

void Ch341aMaster::setSpeed(Speed speed)
{
    speed_ = speed;
    speedSent_ = false;
}

void Ch341aMaster::encodeRead(Ch341aStream &stream, const I2cMessage &message)
{
    checks_.push_back({stream.sendChecked(static_cast<uint8_t>(message.address << 1 | 1)), message.address, "address"});
    // An empty read still fetches one byte, not acknowledged, so the target lets go of SDA.
    const std::size_t length = std::max<std::size_t>(message.length, 1);
    const std::size_t first = stream.receive(length, false);
    if (message.length > 0)
        fetches_.push_back({first, message.data, message.length});
}

void Ch341aMaster::encodeWrite(Ch341aStream &stream, const I2cMessage &message)
{
    const auto control = static_cast<uint8_t>(message.address << 1);
    if (message.length == 0) {
        checks_.push_back({stream.sendChecked(control), message.address, "address"});
        return;
    }
    std::vector<uint8_t> bulk(message.length);
    bulk[0] = control;
    std::copy_n(message.data, message.length - 1, bulk.begin() + 1);
    stream.send(bulk);
    checks_.push_back({stream.sendChecked(message.data[message.length - 1]), message.address, "address or data"});
}

void Ch341aMaster::encode(Ch341aStream &stream, const I2cMessage &message)
{
    stream.start();
    if (message.read)
        encodeRead(stream, message);
    else
        encodeWrite(stream, message);
}

std::chrono::milliseconds Ch341aMaster::timeout(I2cMessage *messages, std::size_t count) const
{
    std::size_t bytes = 0;
    for (std::size_t m = 0; m < count; ++m)
        bytes += messages[m].length + 2;
    // Twice the bus time at the chosen rate, on top of a second for USB and the host.
    const std::size_t busMs = bytes * 9 / kilohertz(speed_) + 1;
    return std::chrono::milliseconds(1000 + 2 * busMs);
}

std::vector<uint8_t> Ch341aMaster::fetchAnswer(std::size_t length, std::chrono::milliseconds timeout)
{
    // Asking for exactly what is due: a transfer ends there or at a short packet, so the answer
    // of several packets comes in one IN transfer when all but its last are full.
    std::vector<uint8_t> answer(length);
    std::size_t got = 0;
    for (bool first = true; got < length; first = false) {
        if (!first)
            ++roundTrips_;
        const std::size_t more = pipe_->bulkIn(answer.data() + got, length - got, timeout);
        if (more == 0)
            throw Ch341aErrors::failed(pipe_->location(), "answer", "it sent nothing");
        got += more;
    }
    return answer;
}

void Ch341aMaster::deliver(const std::vector<uint8_t> &answer) const
{
    for (const Check &check : checks_) {
        if (answer[check.answer] & Ch341aStream::kRefused)
            throw NoAcknowledge::refused(check.address, name(), check.what);
    }
    for (const Fetch &fetch : fetches_)
        std::copy_n(answer.begin() + static_cast<std::ptrdiff_t>(fetch.answer), fetch.length, fetch.data);
}

void Ch341aMaster::transfer(I2cMessage *messages, std::size_t count)
{
    if (count == 0)
        return;
    checks_.clear();
    fetches_.clear();
    Ch341aStream stream;
    if (!speedSent_)
        stream.set(static_cast<uint8_t>(speed_));
    for (std::size_t m = 0; m < count; ++m)
        encode(stream, messages[m]);
    stream.stop();

    const std::chrono::milliseconds limit = timeout(messages, count);
    const std::vector<uint8_t> packets = stream.packets();
    ++roundTrips_;
    pipe_->bulkOut(packets.data(), packets.size(), limit);
    speedSent_ = true;
    deliver(fetchAnswer(stream.answerLength(), limit));
}

std::chrono::microseconds Ch341aMaster::elapsed() const
{
    return pipe_->elapsed();
}

void Ch341aMaster::pause(std::chrono::microseconds time)
{
    pipe_->pause(time);
}
