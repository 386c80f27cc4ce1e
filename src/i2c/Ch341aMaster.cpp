#include "Ch341aMaster.h"

#include "Ch341aErrors.h"
#include "Ch341aStream.h"
#include "I2cError.h"
#include "UsbBulkPipe.h"

#include <algorithm>

namespace {

constexpr std::chrono::microseconds kSlowSettle{10};

} // namespace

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

void Ch341aMaster::encodeWrite(Ch341aStream &stream, const I2cMessage &message, std::size_t tail,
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

void Ch341aMaster::encode(Ch341aStream &stream, const I2cMessage &message)
{
    stream.start();
    if (message.read)
        encodeRead(stream, message);
    else
        encodeWrite(stream, message);
}

Ch341aStream Ch341aMaster::begin()
{
    checks_.clear();
    fetches_.clear();
    Ch341aStream stream;
    if (!speedSent_)
        stream.set(static_cast<uint8_t>(speed_));
    // As the maker's library does at its slowest rate: the bus settles before the START.
    if (speed_ == Speed::Khz20) {
        stream.delay(kSlowSettle);
        stream.delay(kSlowSettle);
    }
    return stream;
}

std::chrono::milliseconds Ch341aMaster::timeout(std::size_t busBytes, std::chrono::microseconds waits) const
{
    // Twice the time on the bus at the chosen rate, on top of a second for USB and the host.
    const auto busUs = std::chrono::microseconds(busBytes * 9 * 1000 / kilohertz(speed_)) + waits;
    const auto busMs = std::chrono::duration_cast<std::chrono::milliseconds>(busUs) + std::chrono::milliseconds(1);
    return std::chrono::milliseconds(1000) + 2 * busMs;
}

// Answers left in the chip by a run that was stopped half way would be taken for ours.
void Ch341aMaster::drain()
{
    if (pipe_->drainAnswers()) {
        drained_ = true;
        return;
    }
    throw Ch341aErrors::failed(pipe_->location(), "settle", "it keeps answering with nothing asked");
}

std::vector<uint8_t> Ch341aMaster::exchange(const Ch341aStream &stream, std::chrono::milliseconds timeout)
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
    } catch (...) {
        pipe_->cancel();
        throw;
    }
    speedSent_ = true;
    return answer;
}

void Ch341aMaster::awaitAll(std::vector<uint8_t> &answer, std::size_t length, std::chrono::milliseconds timeout)
{
    const std::chrono::microseconds deadline = pipe_->elapsed() + timeout;
    bool sent = false;
    while (!sent || answer.size() < length) {
        const auto left = std::max(deadline - pipe_->elapsed(), std::chrono::microseconds(0));
        const auto done = pipe_->wait(std::chrono::ceil<std::chrono::milliseconds>(left));
        if (!done)
            throw Ch341aErrors::timedOut(pipe_->location(), timeout);
        if (!done->in) {
            sent = true;
            continue;
        }
        if (done->data.empty())
            throw Ch341aErrors::failed(pipe_->location(), "answer", "it sent nothing");
        answer.insert(answer.end(), done->data.begin(), done->data.end());
        // A short packet ends a transfer; the rest of the answer needs another one.
        if (answer.size() < length) {
            ++roundTrips_;
            pipe_->startIn(length - answer.size());
        }
    }
}

void Ch341aMaster::deliver(const std::vector<uint8_t> &answer, std::size_t checks) const
{
    for (std::size_t c = 0; c < checks; ++c) {
        if (answer[checks_[c].answer] & Ch341aStream::kRefused)
            throw NoAcknowledge::refused(checks_[c].address, name(), checks_[c].what);
    }
    for (const Fetch &fetch : fetches_)
        std::copy_n(answer.begin() + static_cast<std::ptrdiff_t>(fetch.answer), fetch.length, fetch.data);
}

void Ch341aMaster::transfer(I2cMessage *messages, std::size_t count)
{
    if (count == 0)
        return;
    Ch341aStream stream = begin();
    std::size_t busBytes = 0;
    for (std::size_t m = 0; m < count; ++m) {
        encode(stream, messages[m]);
        busBytes += messages[m].length + 2;
    }
    stream.stop();
    deliver(exchange(stream, timeout(busBytes, std::chrono::microseconds(0))), checks_.size());
}

I2cMaster::WriteThenPoll Ch341aMaster::writeThenPoll(I2cMessage &write, std::chrono::microseconds cycle, I2cMessage &poll)
{
    Ch341aStream stream = begin();
    // Both acknowledges in one answer packet, so one IN transfer takes them: the checked byte,
    // STOP, the wait, START, the poll (its bytes in bulk, the last checked) and STOP.
    const std::size_t tail = 2 + 1 + Ch341aStream::delayLength(cycle) + 1 + (1 + poll.length) + 2 + 1;
    stream.start();
    encodeWrite(stream, write, tail, 2);
    stream.stop();
    const std::size_t writeChecks = checks_.size();
    stream.delay(cycle);
    encode(stream, poll);
    stream.stop();
    const std::vector<uint8_t> answer = exchange(stream, timeout(write.length + poll.length + 4, cycle));
    deliver(answer, writeChecks);
    return {!(answer[checks_.back().answer] & Ch341aStream::kRefused), cycle};
}

std::chrono::microseconds Ch341aMaster::elapsed() const
{
    return pipe_->elapsed();
}

void Ch341aMaster::pause(std::chrono::microseconds time)
{
    pipe_->pause(time);
}
