#include "WchI2cMaster.h"

#include "I2cError.h"
#include "UsbBulkPipe.h"
#include "UsbErrors.h"

#include <algorithm>

namespace {

constexpr std::chrono::microseconds kSlowSettle{10};

} // namespace

WchI2cMaster::WchI2cMaster(std::shared_ptr<UsbBulkPipe> pipe, Chip chip, uint8_t speed)
    : chip_(std::move(chip)), session_(std::move(pipe), chip_.dialect.packet, *chip_.errors), speed_(speed)
{
}

WchI2cMaster::~WchI2cMaster() = default;

std::string WchI2cMaster::name() const
{
    return chip_.name + " at " + session_.pipe().location();
}

uint8_t WchI2cMaster::speedFor(const Chip &chip, unsigned kilohertz)
{
    std::size_t best = 0;
    for (std::size_t code = 0; code < chip.rates.size(); ++code) {
        const unsigned rate = chip.rates[code];
        const unsigned bestRate = chip.rates[best];
        if (rate <= kilohertz ? (bestRate > kilohertz || rate > bestRate) : (bestRate > kilohertz && rate < bestRate))
            best = code;
    }
    return static_cast<uint8_t>(best);
}

void WchI2cMaster::setSpeedCode(uint8_t speed)
{
    speed_ = speed;
    speedSent_ = false;
}

void WchI2cMaster::encodeRead(WchI2cStream &stream, const I2cMessage &message)
{
    checks_.push_back({stream.sendChecked(static_cast<uint8_t>(message.address << 1 | 1)), message.address, "address"});
    // An empty read still fetches one byte, not acknowledged, so the target lets go of SDA.
    const std::size_t length = std::max<std::size_t>(message.length, 1);
    const std::size_t first = stream.receive(length, false);
    if (message.length > 0)
        fetches_.push_back({first, message.data, message.length});
}

void WchI2cMaster::encodeWrite(WchI2cStream &stream, const I2cMessage &message, std::size_t tail,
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
    const std::size_t first = stream.send(bulk);
    if (chip_.dialect.everyByteAnswered) {
        for (std::size_t b = 0; b < bulk.size(); ++b)
            checks_.push_back({first + b, message.address, b == 0 ? "address" : "data"});
    }
    stream.keepTogether(tail, tailAnswers);
    checks_.push_back({stream.sendChecked(message.data[message.length - 1]), message.address, "address or data"});
}

void WchI2cMaster::encode(WchI2cStream &stream, const I2cMessage &message)
{
    stream.start();
    if (message.read)
        encodeRead(stream, message);
    else
        encodeWrite(stream, message);
}

WchI2cStream WchI2cMaster::begin()
{
    checks_.clear();
    fetches_.clear();
    WchI2cStream stream(chip_.dialect);
    if (!speedSent_)
        stream.set(speed_);
    // As the maker's library does at its slowest rate: the bus settles before the START.
    if (kilohertz() == chip_.settleAtKhz) {
        stream.delay(kSlowSettle);
        stream.delay(kSlowSettle);
    }
    return stream;
}

std::chrono::milliseconds WchI2cMaster::timeout(std::size_t busBytes, std::chrono::microseconds waits) const
{
    // Twice the time on the bus at the chosen rate, on top of a second for USB and the host.
    const auto busUs = std::chrono::microseconds(busBytes * 9 * 1000 / kilohertz()) + waits;
    const auto busMs = std::chrono::duration_cast<std::chrono::milliseconds>(busUs) + std::chrono::milliseconds(1);
    return std::chrono::milliseconds(1000) + 2 * busMs;
}

std::vector<uint8_t> WchI2cMaster::exchange(const WchI2cStream &stream, std::chrono::milliseconds timeout)
{
    std::vector<uint8_t> answer = session_.run<I2cError>([&] {
        std::vector<uint8_t> received;
        if (stream.answerLength() > 0)
            session_.pipe().startIn(stream.answerLength());
        session_.pipe().startOut(stream.packets());
        awaitAll(received, stream.answerLength(), timeout);
        return received;
    });
    speedSent_ = true;
    return answer;
}

void WchI2cMaster::awaitAll(std::vector<uint8_t> &answer, std::size_t length, std::chrono::milliseconds timeout)
{
    const std::chrono::microseconds deadline = session_.pipe().elapsed() + timeout;
    bool sent = false;
    while (!sent || answer.size() < length) {
        const auto left = std::max(deadline - session_.pipe().elapsed(), std::chrono::microseconds(0));
        const auto done = session_.pipe().wait(std::chrono::ceil<std::chrono::milliseconds>(left));
        if (!done)
            throw session_.errors().timedOut(session_.pipe().location(), timeout);
        if (!done->in) {
            sent = true;
            continue;
        }
        if (done->data.empty())
            throw session_.errors().failed(session_.pipe().location(), "answer", "it sent nothing");
        answer.insert(answer.end(), done->data.begin(), done->data.end());
        if (answer.size() < length && chip_.stopsAtRefusal && refusedIn(answer)) {
            // What the rest of the transfer makes the chip answer is left to the next settle.
            session_.unsettle();
            return;
        }
        // A short packet ends a transfer; the rest of the answer needs another one.
        if (answer.size() < length) {
            session_.countRoundTrip();
            session_.pipe().startIn(length - answer.size());
        }
    }
}

bool WchI2cMaster::refusedIn(const std::vector<uint8_t> &answer) const
{
    return std::any_of(checks_.begin(), checks_.end(),
                       [&](const Check &check) { return check.answer < answer.size() && !acknowledged(answer[check.answer]); });
}

void WchI2cMaster::deliver(const std::vector<uint8_t> &answer, std::size_t checks) const
{
    for (std::size_t c = 0; c < checks; ++c) {
        if (!acknowledged(answer[checks_[c].answer]))
            throw NoAcknowledge::refused(checks_[c].address, name(), checks_[c].what);
    }
    for (const Fetch &fetch : fetches_)
        std::copy_n(answer.begin() + static_cast<std::ptrdiff_t>(fetch.answer), fetch.length, fetch.data);
}

void WchI2cMaster::transfer(I2cMessage *messages, std::size_t count)
{
    if (count == 0)
        return;
    WchI2cStream stream = begin();
    std::size_t busBytes = 0;
    for (std::size_t m = 0; m < count; ++m) {
        encode(stream, messages[m]);
        busBytes += messages[m].length + 2;
    }
    stream.stop();
    deliver(exchange(stream, timeout(busBytes, std::chrono::microseconds(0))), checks_.size());
}

I2cMaster::WriteThenPoll WchI2cMaster::writeThenPoll(I2cMessage &write, std::chrono::microseconds cycle, I2cMessage &poll)
{
    WchI2cStream stream = begin();
    // Both acknowledges in one answer packet, so one IN transfer takes them: the checked byte,
    // STOP, the wait, START, the poll (its bytes in bulk, the last checked) and STOP.
    const std::size_t tail = 2 + 1 + WchI2cStream::delayLength(cycle) + 1 + (1 + poll.length) + 2 + 1;
    stream.start();
    encodeWrite(stream, write, tail, 2 + (chip_.dialect.everyByteAnswered ? poll.length : 0));
    stream.stop();
    const std::size_t writeChecks = checks_.size();
    stream.delay(cycle);
    encode(stream, poll);
    stream.stop();
    const std::vector<uint8_t> answer = exchange(stream, timeout(write.length + poll.length + 4, cycle));
    deliver(answer, writeChecks);
    return {acknowledged(answer[checks_.back().answer]), cycle};
}

std::chrono::microseconds WchI2cMaster::elapsed() const
{
    return session_.pipe().elapsed();
}

void WchI2cMaster::pause(std::chrono::microseconds time)
{
    session_.pipe().pause(time);
}
