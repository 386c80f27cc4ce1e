#include "Ch341aI2cMaster.h"

#include "Ch341aI2cStream.h"
#include "Ch341aUsb.h"
#include "I2cError.h"
#include "UsbBulkPipe.h"

#include <algorithm>

namespace {

constexpr std::chrono::microseconds kSlowSettle{10};

} // namespace

Ch341aI2cMaster::Ch341aI2cMaster(std::shared_ptr<UsbBulkPipe> pipe, Speed speed) : pipe_(std::move(pipe)), speed_(speed)
{
}

Ch341aI2cMaster::~Ch341aI2cMaster() = default;

std::string Ch341aI2cMaster::name() const
{
    return "CH341A at " + pipe_->location();
}

unsigned Ch341aI2cMaster::kilohertz(Speed speed)
{
    static constexpr unsigned rates[] = {20, 100, 400, 750};
    return rates[static_cast<unsigned>(speed)];
}

Ch341aI2cMaster::Speed Ch341aI2cMaster::speedFor(unsigned kilohertz)
{
    for (Speed speed : {Speed::Khz20, Speed::Khz100, Speed::Khz400, Speed::Khz750}) {
        if (Ch341aI2cMaster::kilohertz(speed) == kilohertz)
            return speed;
    }
    throw I2cError("the CH341A runs its bus at 20, 100, 400 or 750 kHz, not " + std::to_string(kilohertz));
}

void Ch341aI2cMaster::setSpeed(Speed speed)
{
    speed_ = speed;
    speedSent_ = false;
}

void Ch341aI2cMaster::encodeRead(Ch341aI2cStream &stream, const I2cMessage &message)
{
    checks_.push_back({stream.sendChecked(static_cast<uint8_t>(message.address << 1 | 1)), message.address, "address"});
    // An empty read still fetches one byte, not acknowledged, so the target lets go of SDA.
    const std::size_t length = std::max<std::size_t>(message.length, 1);
    const std::size_t first = stream.receive(length, false);
    if (message.length > 0)
        fetches_.push_back({first, message.data, message.length});
}

void Ch341aI2cMaster::encodeWrite(Ch341aI2cStream &stream, const I2cMessage &message, std::size_t tail,
                               std::size_t tailAnswers)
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
    stream.keepTogether(tail, tailAnswers);
    checks_.push_back({stream.sendChecked(message.data[message.length - 1]), message.address, "address or data"});
}

void Ch341aI2cMaster::encode(Ch341aI2cStream &stream, const I2cMessage &message)
{
    stream.start();
    if (message.read)
        encodeRead(stream, message);
    else
        encodeWrite(stream, message);
}

Ch341aI2cStream Ch341aI2cMaster::begin()
{
    checks_.clear();
    fetches_.clear();
    Ch341aI2cStream stream;
    if (!speedSent_)
        stream.set(static_cast<uint8_t>(speed_));
    // As the maker's library does at its slowest rate: the bus settles before the START.
    if (speed_ == Speed::Khz20) {
        stream.delay(kSlowSettle);
        stream.delay(kSlowSettle);
    }
    return stream;
}

std::chrono::milliseconds Ch341aI2cMaster::timeout(std::size_t busBytes, std::chrono::microseconds waits) const
{
    // Twice the time on the bus at the chosen rate, on top of a second for USB and the host.
    const auto busUs = std::chrono::microseconds(busBytes * 9 * 1000 / kilohertz(speed_)) + waits;
    const auto busMs = std::chrono::duration_cast<std::chrono::milliseconds>(busUs) + std::chrono::milliseconds(1);
    return std::chrono::milliseconds(1000) + 2 * busMs;
}

// Answers left in the chip by a run that was stopped half way would be taken for ours.
void Ch341aI2cMaster::drain()
{
    if (pipe_->drainAnswers(Ch341aUsb::kPacketSize)) {
        drained_ = true;
        return;
    }
    throw Ch341aUsb::errors().failed(pipe_->location(), "settle", "it keeps answering with nothing asked");
}

std::vector<uint8_t> Ch341aI2cMaster::exchange(const Ch341aI2cStream &stream, std::chrono::milliseconds timeout)
{
    std::vector<uint8_t> answer;
    try {
        if (!drained_)
            drain();
        ++roundTrips_;
        if (stream.answerLength() > 0)
            pipe_->startIn(stream.answerLength());
        pipe_->startOut(stream.packets());
        awaitAll(answer, stream.answerLength(), timeout);
    } catch (const UsbError &error) {
        pipe_->cancel();
        throw I2cError(error.what());
    } catch (...) {
        pipe_->cancel();
        throw;
    }
    speedSent_ = true;
    return answer;
}

void Ch341aI2cMaster::awaitAll(std::vector<uint8_t> &answer, std::size_t length, std::chrono::milliseconds timeout)
{
    const std::chrono::microseconds deadline = pipe_->elapsed() + timeout;
    bool sent = false;
    while (!sent || answer.size() < length) {
        const auto left = std::max(deadline - pipe_->elapsed(), std::chrono::microseconds(0));
        const auto done = pipe_->wait(std::chrono::ceil<std::chrono::milliseconds>(left));
        if (!done)
            throw Ch341aUsb::errors().timedOut(pipe_->location(), timeout);
        if (!done->in) {
            sent = true;
            continue;
        }
        if (done->data.empty())
            throw Ch341aUsb::errors().failed(pipe_->location(), "answer", "it sent nothing");
        answer.insert(answer.end(), done->data.begin(), done->data.end());
        // A short packet ends a transfer; the rest of the answer needs another one.
        if (answer.size() < length) {
            ++roundTrips_;
            pipe_->startIn(length - answer.size());
        }
    }
}

void Ch341aI2cMaster::deliver(const std::vector<uint8_t> &answer, std::size_t checks) const
{
    for (std::size_t c = 0; c < checks; ++c) {
        if (answer[checks_[c].answer] & Ch341aI2cStream::kRefused)
            throw NoAcknowledge::refused(checks_[c].address, name(), checks_[c].what);
    }
    for (const Fetch &fetch : fetches_)
        std::copy_n(answer.begin() + static_cast<std::ptrdiff_t>(fetch.answer), fetch.length, fetch.data);
}

void Ch341aI2cMaster::transfer(I2cMessage *messages, std::size_t count)
{
    if (count == 0)
        return;
    Ch341aI2cStream stream = begin();
    std::size_t busBytes = 0;
    for (std::size_t m = 0; m < count; ++m) {
        encode(stream, messages[m]);
        busBytes += messages[m].length + 2;
    }
    stream.stop();
    deliver(exchange(stream, timeout(busBytes, std::chrono::microseconds(0))), checks_.size());
}

I2cMaster::WriteThenPoll Ch341aI2cMaster::writeThenPoll(I2cMessage &write, std::chrono::microseconds cycle, I2cMessage &poll)
{
    Ch341aI2cStream stream = begin();
    // Both acknowledges in one answer packet, so one IN transfer takes them: the checked byte,
    // STOP, the wait, START, the poll (its bytes in bulk, the last checked) and STOP.
    const std::size_t tail = 2 + 1 + Ch341aI2cStream::delayLength(cycle) + 1 + (1 + poll.length) + 2 + 1;
    stream.start();
    encodeWrite(stream, write, tail, 2);
    stream.stop();
    const std::size_t writeChecks = checks_.size();
    stream.delay(cycle);
    encode(stream, poll);
    stream.stop();
    const std::vector<uint8_t> answer = exchange(stream, timeout(write.length + poll.length + 4, cycle));
    deliver(answer, writeChecks);
    return {!(answer[checks_.back().answer] & Ch341aI2cStream::kRefused), cycle};
}

std::chrono::microseconds Ch341aI2cMaster::elapsed() const
{
    return pipe_->elapsed();
}

void Ch341aI2cMaster::pause(std::chrono::microseconds time)
{
    pipe_->pause(time);
}
