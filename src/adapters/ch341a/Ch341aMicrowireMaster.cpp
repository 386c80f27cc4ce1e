#include "Ch341aMicrowireMaster.h"

#include "Ch341aMicrowireStream.h"
#include "Ch341aSpiExchange.h"
#include "Ch341aUsb.h"
#include "MicrowireError.h"
#include "UsbBulkPipe.h"
#include "UsbError.h"

#include <algorithm>

namespace {

// Chip select low between commands, past the datasheets' 250 ns (Microchip TCSL, Atmel tCS);
// the status is read a command's time after chip select rises, past TSV (300 ns).
constexpr std::chrono::microseconds kDeselected{1};
// A generous UIO command time with the adapter's gaps; about 1 us is expected.
constexpr std::chrono::microseconds kCommandBudget{4};

} // namespace

Ch341aMicrowireMaster::Ch341aMicrowireMaster(std::shared_ptr<UsbBulkPipe> pipe)
    : session_(std::move(pipe), Ch341aUsb::kPacketSize, Ch341aUsb::errors())
{
}

Ch341aMicrowireMaster::~Ch341aMicrowireMaster() = default;

std::string Ch341aMicrowireMaster::name() const
{
    return "CH341A at " + session_.pipe().location();
}

namespace {

bool programs(const MicrowireCommand &command)
{
    return command.writeCycle.count() > 0;
}

// The first programming command from first on, or the end.
std::size_t nextProgramming(const std::vector<MicrowireCommand> &commands, std::size_t first)
{
    while (first < commands.size() && !programs(commands[first]))
        ++first;
    return first;
}

void clockCommand(Ch341aMicrowireStream &stream, const MicrowireCommand &command)
{
    stream.select();
    for (std::size_t bit = 0; bit < command.bits.size(); ++bit)
        stream.clock(command.bits[bit], bit >= command.readFrom);
    stream.deselect();
    stream.wait(kDeselected);
}

// Chip select high, DO read every kPollStep for polls steps, chip select low.
void poll(Ch341aMicrowireStream &stream, unsigned polls)
{
    stream.select();
    for (unsigned i = 0; i < polls; ++i) {
        stream.wait(Ch341aMicrowireMaster::kPollStep);
        stream.sample();
    }
    stream.deselect();
    stream.wait(kDeselected);
}

unsigned pollsIn(std::chrono::microseconds time)
{
    const auto step = Ch341aMicrowireMaster::kPollStep;
    return static_cast<unsigned>(std::max<long long>(1, (time + step - std::chrono::microseconds(1)) / step));
}

} // namespace

// An exchange runs the commands up to a programming one, polls its cycle for as long as the
// last one took, and goes on with the commands up to the next programming one. Where the part
// is still busy at the end of the polls, they are polled on in exchanges of their own, and the
// commands after it, which went to a busy part that heard none of them, go again.
std::vector<MicrowireAnswer> Ch341aMicrowireMaster::run(const std::vector<MicrowireCommand> &commands)
{
    std::vector<MicrowireAnswer> answers(commands.size());
    for (std::size_t first = 0; first < commands.size();) {
        const std::size_t cycle = nextProgramming(commands, first);
        const std::size_t tail = cycle < commands.size() ? nextProgramming(commands, cycle + 1) : cycle;
        Ch341aMicrowireStream stream;
        stream.drivePins();
        for (std::size_t i = first; i < std::min(cycle + 1, commands.size()); ++i)
            clockCommand(stream, commands[i]);
        std::chrono::microseconds window{0};
        if (cycle < commands.size()) {
            window = std::min(expectedCycle_.value_or(commands[cycle].writeCycle), commands[cycle].writeCycle);
            poll(stream, pollsIn(window));
            for (std::size_t i = cycle + 1; i < tail; ++i)
                clockCommand(stream, commands[i]);
        }
        const std::vector<uint8_t> answer = runStream(stream, window);
        std::size_t at = 0;
        const auto take = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                for (std::size_t bit = 0; bit < commands[i].readCount(); ++bit)
                    answers[i].samples.push_back(answer.at(at++) & Ch341aMicrowireStream::kDataOut);
            }
        };
        take(first, std::min(cycle + 1, commands.size()));
        if (cycle == commands.size())
            break;
        std::optional<unsigned> readyAt = firstReady(answer, at, pollsIn(window));
        at += pollsIn(window);
        if (readyAt) {
            take(cycle + 1, tail);
            learn(*readyAt);
            first = tail;
            continue;
        }
        answers[cycle].ready = pollOn(commands[cycle].writeCycle, pollsIn(window) * kPollStep);
        first = cycle + 1;
    }
    return answers;
}

std::optional<unsigned> Ch341aMicrowireMaster::firstReady(const std::vector<uint8_t> &answer, std::size_t at,
                                                          unsigned polls)
{
    unsigned ready = 0;
    for (unsigned i = 0; i < polls; ++i) {
        ready = answer.at(at + i) & Ch341aMicrowireStream::kDataOut ? ready + 1 : 0;
        if (ready == kConfirmations)
            return i + 1;
    }
    return std::nullopt;
}

// A few steps more than the cycle took, so the next one like it ends inside its polls.
void Ch341aMicrowireMaster::learn(unsigned polls)
{
    expectedCycle_ = (polls + kMarginSteps) * kPollStep;

}

// The time between two exchanges is not known here: each counts as a whole follow-up more, so
// the next window is too long rather than too short, and the word after it shows the cycle.
bool Ch341aMicrowireMaster::pollOn(std::chrono::microseconds deadline, std::chrono::microseconds waited)
{
    for (unsigned gaps = 1; waited < deadline; ++gaps) {
        const unsigned polls = pollsIn(std::min(kFollowUp, deadline - waited));
        Ch341aMicrowireStream stream;
        stream.drivePins();
        poll(stream, polls);
        const std::vector<uint8_t> answer = runStream(stream, polls * kPollStep);
        if (const std::optional<unsigned> readyAt = firstReady(answer, 0, polls)) {
            learn(static_cast<unsigned>((waited + gaps * kFollowUp) / kPollStep) + *readyAt);
            return true;
        }
        waited += polls * kPollStep;
    }
    return false;
}

std::vector<uint8_t> Ch341aMicrowireMaster::runStream(const Ch341aMicrowireStream &stream,
                                                      std::chrono::microseconds waits)
{
    const auto busTime = kCommandBudget * stream.commands() + waits;
    const auto timeout = std::chrono::milliseconds(1000) + 2 * std::chrono::ceil<std::chrono::milliseconds>(busTime);
    return exchange(stream, timeout);
}

std::vector<uint8_t> Ch341aMicrowireMaster::exchange(const Ch341aMicrowireStream &stream,
                                                     std::chrono::milliseconds timeout)
{
    return session_.run<MicrowireError>([&] {
        return Ch341aSpiExchange::run(session_.pipe(), stream.transfers(), stream.answerPackets(),
                                      stream.answerLength(), timeout);
    });
}
