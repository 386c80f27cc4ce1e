#include "SerprogSpiMaster.h"

#include "SerprogLink.h"
#include "SpiError.h"

#include <algorithm>
#include <cstdio>

namespace {

using std::chrono::milliseconds;

// A device answers within this, whatever it was doing; more means it has stopped.
constexpr milliseconds kAnswerTime{1000};
// Synchronising: tries, and the junk a device left mid-answer may send before it is in step.
constexpr unsigned kSyncTries = 8;
constexpr std::size_t kSyncJunk = 4096;
// O_SPIOP's own bytes: the opcode, slen and rlen of 24 bits each.
constexpr std::size_t kSpiOperationHeader = 7;

void put24(std::vector<uint8_t> &bytes, uint32_t value)
{
    for (int i = 0; i < 3; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t little(const std::vector<uint8_t> &bytes)
{
    uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

std::string commandText(uint8_t command)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", command);
    return text;
}

} // namespace

SerprogSpiMaster::SerprogSpiMaster(std::shared_ptr<SerprogLink> link, unsigned kilohertz) : link_(std::move(link))
{
    synchronise();
    handshake(kilohertz);
}

SerprogSpiMaster::~SerprogSpiMaster()
{
    if (!supports(kSetPinState))
        return;
    try {
        ask(kSetPinState, {0x00}, 0, "release the chip's pins");
    } catch (const SpiError &) {
        // A device already gone has let go of them.
    }
}

// SYNCNOP answers NAK then ACK whatever came before: a device left inside a command by an
// earlier run takes the first ones as that command's parameters, so several may be needed.
void SerprogSpiMaster::synchronise()
{
    while (!link_->read(kSyncJunk, milliseconds(10)).empty()) {
    }
    for (unsigned attempt = 0; attempt < kSyncTries; ++attempt) {
        link_->write({kSyncNop});
        std::vector<uint8_t> seen;
        for (;;) {
            const std::vector<uint8_t> got = link_->read(kSyncJunk, milliseconds(attempt == 0 ? 200 : 50));
            if (got.empty() || seen.size() > kSyncJunk)
                break;
            seen.insert(seen.end(), got.begin(), got.end());
            // In step once the last two bytes are its answer.
            if (seen.size() >= 2 && seen[seen.size() - 2] == kNak && seen.back() == kAck) {
                while (!link_->read(kSyncJunk, milliseconds(10)).empty()) {
                }
                return;
            }
        }
    }
    throw SpiError("no serprog device answers on " + link_->name()
                   + " (SYNCNOP brought no NAK ACK): check that it runs a serprog firmware and that this is its port");
}

void SerprogSpiMaster::handshake(unsigned kilohertz)
{
    const uint32_t version = little(ask(kQueryInterface, {}, 2, "say its protocol version"));
    if (version != 1)
        throw SpiError("the serprog device on " + link_->name() + " speaks protocol version " + std::to_string(version)
                       + "; Kavlet speaks version 1");
    const std::vector<uint8_t> map = ask(kQueryCommands, {}, 32, "list its commands");
    std::copy(map.begin(), map.end(), commands_.begin());
    require(kSpiOperation, "O_SPIOP, the SPI operation");
    if (supports(kQueryBusTypes) && !(ask(kQueryBusTypes, {}, 1, "list its buses")[0] & kBusSpi))
        throw SpiError("the serprog device on " + link_->name() + " has no SPI bus (it lists only parallel, LPC or FWH)");
    if (supports(kSetBusType))
        ask(kSetBusType, {kBusSpi}, 0, "choose its SPI bus");
    if (supports(kQueryName)) {
        const std::vector<uint8_t> name = ask(kQueryName, {}, 16, "say its name");
        firmware_.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    }
    if (supports(kQuerySerialBuffer))
        serialBuffer_ = static_cast<uint16_t>(little(ask(kQuerySerialBuffer, {}, 2, "say its buffer size")));
    if (serialBuffer_ <= kSpiOperationHeader)
        throw SpiError("the serprog device on " + link_->name() + " buffers " + std::to_string(serialBuffer_)
                       + " bytes, too few for one SPI operation");
    // Without a stated limit, a command that fits the serial buffer whole.
    maxWrite_ = serialBuffer_ - static_cast<uint32_t>(kSpiOperationHeader);
    if (supports(kQueryWriteMax)) {
        const uint32_t most = little(ask(kQueryWriteMax, {}, 3, "say its longest write"));
        maxWrite_ = most == 0 ? kMaxLength : most;
    }
    if (supports(kQueryReadMax)) {
        const uint32_t most = little(ask(kQueryReadMax, {}, 3, "say its longest read"));
        maxRead_ = most == 0 ? kMaxLength : most;
    }
    if (kilohertz > 0) {
        require(kSetSpiFrequency, "S_SPI_FREQ, which sets the clock asked for");
        std::vector<uint8_t> asked;
        const uint32_t hz = kilohertz * 1000u;
        for (int i = 0; i < 4; ++i)
            asked.push_back(static_cast<uint8_t>(hz >> (8 * i)));
        grantedHz_ = little(ask(kSetSpiFrequency, asked, 4, "set its SPI clock"));
    }
    if (supports(kSetPinState))
        ask(kSetPinState, {0x01}, 0, "drive the chip's pins");
}

void SerprogSpiMaster::require(uint8_t command, const char *what) const
{
    if (!supports(command))
        throw SpiError("the serprog firmware on " + link_->name() + (firmware_.empty() ? "" : " (" + firmware_ + ")")
                       + " lacks command " + commandText(command) + ", " + what + ": update the firmware");
}

std::vector<uint8_t> SerprogSpiMaster::readExactly(std::size_t count, milliseconds timeout, const char *what)
{
    std::vector<uint8_t> bytes;
    const std::chrono::microseconds deadline = link_->elapsed() + timeout;
    while (bytes.size() < count) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - link_->elapsed());
        const std::vector<uint8_t> got = link_->read(count - bytes.size(), std::max(left, milliseconds(1)));
        if (got.empty() && link_->elapsed() >= deadline)
            throw SpiError("the serprog device on " + link_->name() + " did not answer within "
                           + std::to_string(timeout.count()) + " ms when asked to " + what
                           + ": reset it (unplug it and plug it in again) and repeat the operation");
        bytes.insert(bytes.end(), got.begin(), got.end());
    }
    return bytes;
}

std::vector<uint8_t> SerprogSpiMaster::ask(uint8_t command, const std::vector<uint8_t> &parameters, std::size_t answer,
                                           const char *what)
{
    if (command != kQueryInterface && command != kQueryCommands)
        require(command, what);
    std::vector<uint8_t> bytes{command};
    bytes.insert(bytes.end(), parameters.begin(), parameters.end());
    link_->write(bytes);
    const uint8_t reply = readExactly(1, kAnswerTime, what)[0];
    if (reply == kNak)
        throw SpiError("the serprog device on " + link_->name() + " refused to " + what + " (NAK to command "
                       + commandText(command) + ")");
    if (reply != kAck)
        throw SpiError("the serprog device on " + link_->name() + " answered " + commandText(reply)
                       + ", neither ACK nor NAK, when asked to " + what + ": reset it and repeat the operation");
    return readExactly(answer, kAnswerTime, what);
}

std::chrono::milliseconds SerprogSpiMaster::timeoutFor(std::size_t bytes) const
{
    // Each byte on the wire at the clock, twice over, on top of the device's own answer time.
    return kAnswerTime + milliseconds(1 + 2 * uint64_t(bytes) * 8 * 1000 / clockHz());
}

std::vector<std::vector<uint8_t>> SerprogSpiMaster::run(const std::vector<SpiCommand> &commands)
{
    std::vector<std::vector<uint8_t>> answers;
    std::size_t first = 0;
    while (first < commands.size()) {
        // As many requests as the serial buffer holds, ending where a command waits.
        std::size_t end = first, buffered = 0;
        while (end < commands.size()) {
            const SpiCommand &command = commands[end];
            if (command.out.size() > maxWrite_ || command.readCount > maxRead_)
                throw SpiError("a SPI command of " + std::to_string(command.out.size()) + " bytes out and "
                               + std::to_string(command.readCount) + " in is more than the serprog firmware on "
                               + link_->name() + " takes (" + std::to_string(maxWrite_) + " out, "
                               + std::to_string(maxRead_) + " in)");
            const std::size_t request = kSpiOperationHeader + command.out.size();
            if (end > first && buffered + request > serialBuffer_)
                break;
            buffered += request;
            ++end;
            if (command.waitAfter.count() > 0)
                break;
        }
        runBatch(commands, first, end, answers);
        if (commands[end - 1].waitAfter.count() > 0)
            link_->pause(commands[end - 1].waitAfter);
        first = end;
    }
    return answers;
}

void SerprogSpiMaster::runBatch(const std::vector<SpiCommand> &commands, std::size_t first, std::size_t end,
                                std::vector<std::vector<uint8_t>> &answers)
{
    std::vector<uint8_t> requests;
    std::size_t wire = 0;
    for (std::size_t c = first; c < end; ++c) {
        requests.push_back(kSpiOperation);
        put24(requests, static_cast<uint32_t>(commands[c].out.size()));
        put24(requests, commands[c].readCount);
        requests.insert(requests.end(), commands[c].out.begin(), commands[c].out.end());
        wire += commands[c].out.size() + commands[c].readCount;
    }
    ++roundTrips_;
    link_->write(requests);
    for (std::size_t c = first; c < end; ++c) {
        const char *what = "carry out a SPI operation";
        const uint8_t reply = readExactly(1, timeoutFor(wire), what)[0];
        if (reply != kAck)
            throw SpiError("the serprog device on " + link_->name() + (reply == kNak ? " refused" : " garbled")
                           + " a SPI operation of " + std::to_string(commands[c].out.size()) + " bytes out and "
                           + std::to_string(commands[c].readCount) + " in (" + (reply == kNak ? "NAK" : "answer ")
                           + (reply == kNak ? "" : commandText(reply)) + "): reset it and repeat the operation");
        answers.push_back(readExactly(commands[c].readCount, timeoutFor(wire), what));
    }
}

uint32_t SerprogSpiMaster::readRunHint() const
{
    constexpr uint32_t kLongest = 65536, kRead = 4096;
    // A flash read request: O_SPIOP's header and a 4-byte address command.
    const uint32_t perBatch = std::max<uint32_t>(1, serialBuffer_ / (kSpiOperationHeader + 5));
    return std::min(kLongest, perBatch * std::min(maxRead_, kRead));
}

std::string SerprogSpiMaster::description() const
{
    return "serprog " + (firmware_.empty() ? std::string("device") : "'" + firmware_ + "'") + " on " + link_->name();
}

std::string SerprogSpiMaster::clockText() const
{
    return grantedHz_ ? "SPI at " + std::to_string(grantedHz_ / 1000) + " kHz granted"
                      : "SPI at the firmware's own clock (it sets none)";
}
