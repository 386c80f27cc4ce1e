#include "SimCh341a.h"

#include "Ch341aErrors.h"
#include "SimByteBus.h"

#include <algorithm>
#include <cstdio>

namespace {

// The command set as the maker's interface library header documents it, written out here on
// its own so the model does not share the encoder's constants.
constexpr uint8_t kI2cStream = 0xAA;
constexpr uint8_t kEnd = 0x00;
constexpr uint8_t kStart = 0x74;
constexpr uint8_t kStop = 0x75;
constexpr uint8_t kCountMask = 0x3F;
constexpr std::size_t kMaxCount = 32;
// wMaxPacketSize of both bulk endpoints.
constexpr std::size_t kPacket = 32;
constexpr unsigned kRates[] = {20, 100, 400, 750};
// Bits 6-0 of an acknowledge answer are not documented; a fixed pattern shows a master that
// reads more than bit 7.
constexpr uint8_t kAnswerPattern = 0x15;

std::string hex(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

} // namespace

SimCh341a::SimCh341a(std::shared_ptr<SimByteBus> bus) : SimCh341a(std::move(bus), Options())
{
}

SimCh341a::SimCh341a(std::shared_ptr<SimByteBus> bus, Options options) : bus_(std::move(bus)), options_(options)
{
}

std::chrono::microseconds SimCh341a::elapsed() const
{
    return std::chrono::microseconds(bus_->nowUs());
}

void SimCh341a::pause(std::chrono::microseconds time)
{
    bus_->advance(static_cast<uint64_t>(time.count()));
}

void SimCh341a::fault(const std::string &what)
{
    faults_.push_back(what);
}

void SimCh341a::clocks(unsigned count)
{
    picoseconds_ += uint64_t{count} * 1'000'000'000u / kilohertz_;
    bus_->advance(picoseconds_ / 1'000'000);
    picoseconds_ %= 1'000'000;
}

void SimCh341a::busStep(const char *what)
{
    if (targetDrivesSda_)
        fault(std::string(what) + " after an acknowledged read byte, while the target drives SDA");
    targetDrivesSda_ = false;
}

void SimCh341a::bulkOut(const uint8_t *data, std::size_t length, std::chrono::milliseconds timeout)
{
    if (!pluggedIn())
        throw Ch341aErrors::unplugged(location());
    ++outTransfers_;
    bus_->advance(static_cast<uint64_t>(options_.transferLatency.count()));
    for (std::size_t at = 0; at < length; at += kPacket) {
        if (!pluggedIn())
            throw Ch341aErrors::unplugged(location());
        if (answers_.size() >= options_.heldAnswers) {
            // The device takes no more commands until the host reads an answer.
            bus_->advance(static_cast<uint64_t>(timeout.count()) * 1000);
            throw Ch341aErrors::timedOut(location(), timeout);
        }
        --packetsLeft_;
        ++outPackets_;
        runPacket(data + at, std::min(kPacket, length - at));
    }
}

void SimCh341a::runPacket(const uint8_t *packet, std::size_t length)
{
    if (packet[0] != kI2cStream) {
        fault("packet opens with " + hex(packet[0]) + ", not the I2C stream command");
        return;
    }
    std::vector<uint8_t> answer;
    for (std::size_t at = 1; at < length && packet[at] != kEnd;)
        at = runCommand(packet, at, length, answer);
    if (answer.size() > kPacket)
        fault(std::to_string(answer.size()) + " answer bytes from one packet");
    if (!answer.empty())
        answers_.push_back(std::move(answer));
}

std::size_t SimCh341a::runCommand(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer)
{
    const uint8_t command = packet[at];
    if (command == kStart || command == kStop) {
        busStep(command == kStart ? "START" : "STOP");
        clocks(1);
        command == kStart ? bus_->start() : bus_->stop();
        events_.push_back(command == kStart ? "S" : "P");
    } else if ((command & 0xC0) == 0x80) {
        return runOut(packet, at, length, answer);
    } else if ((command & 0xC0) == 0xC0) {
        runIn(command, answer);
    } else if ((command & 0xF8) == 0x60) {
        kilohertz_ = kRates[command & 0x03];
        events_.push_back("speed " + std::to_string(kilohertz_) + " kHz");
    } else if ((command & 0xE0) == 0x40) {
        const uint64_t wait = (command & 0x0F) * ((command & 0x10) ? 1000u : 1u);
        bus_->advance(wait);
        events_.push_back("wait " + std::to_string(wait) + " us");
    } else {
        fault("unknown stream command " + hex(command));
    }
    return at + 1;
}

std::size_t SimCh341a::runOut(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer)
{
    const std::size_t count = packet[at] & kCountMask;
    const bool checked = count == 0;
    const std::size_t bytes = checked ? 1 : count;
    if (count > kMaxCount)
        fault("OUT of " + std::to_string(count) + " bytes");
    if (at + 1 + bytes > length) {
        fault("OUT runs past the end of its packet");
        return length;
    }
    busStep("OUT");
    for (std::size_t i = 0; i < bytes; ++i) {
        const uint8_t value = packet[at + 1 + i];
        clocks(9);
        const bool acknowledged = bus_->write(value);
        events_.push_back(hex(value) + (acknowledged ? "+" : "-"));
        if (checked)
            answer.push_back(static_cast<uint8_t>(kAnswerPattern | (acknowledged ? 0 : 0x80)));
    }
    return at + 1 + bytes;
}

void SimCh341a::runIn(uint8_t command, std::vector<uint8_t> &answer)
{
    const std::size_t count = command & kCountMask;
    if (count > kMaxCount)
        fault("IN of " + std::to_string(count) + " bytes");
    const bool acknowledge = count != 0;
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
        clocks(9);
        const uint8_t value = bus_->read();
        answer.push_back(value);
        events_.push_back("r" + hex(value) + (acknowledge ? "+" : "-"));
    }
    targetDrivesSda_ = acknowledge;
}

std::size_t SimCh341a::bulkIn(uint8_t *data, std::size_t length, std::chrono::milliseconds timeout)
{
    if (!pluggedIn())
        throw Ch341aErrors::unplugged(location());
    ++inTransfers_;
    bus_->advance(static_cast<uint64_t>(options_.transferLatency.count()));
    std::size_t got = 0;
    bool shortPacket = false;
    while (got < length && !shortPacket && !answers_.empty()) {
        const std::vector<uint8_t> &packet = answers_.front();
        if (packet.size() > length - got)
            throw Ch341aErrors::failed(location(), "answer", "Overflow");
        std::copy(packet.begin(), packet.end(), data + got);
        got += packet.size();
        shortPacket = packet.size() < kPacket;
        ++inPackets_;
        answers_.pop_front();
    }
    // A transfer ends at its length or at a short packet; short of both it waits for more.
    if (got < length && !shortPacket)
        throw Ch341aErrors::timedOut(location(), timeout);
    return got;
}
