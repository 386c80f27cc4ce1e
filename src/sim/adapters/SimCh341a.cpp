#include "SimCh341a.h"

#include "Ch341aUsb.h"
#include "SimByteBus.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// The command set as the maker's interface library header documents it, written out here on
// its own so the model does not share the encoder's constants.
constexpr uint8_t kI2cStream = 0xAA;
constexpr uint8_t kSpiStream = 0xA8;
constexpr uint8_t kUioStream = 0xAB;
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

SimCh341a::SimCh341a(std::shared_ptr<SimByteBus> bus, Options options)
    : bus_(std::move(bus)), options_(options), spi_(options.spiByteTime, options.uioStepTime)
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

void SimCh341a::elapse(std::chrono::nanoseconds time)
{
    picoseconds_ += static_cast<uint64_t>(time.count()) * 1000u;
    bus_->advance(picoseconds_ / 1'000'000);
    picoseconds_ %= 1'000'000;
}

uint64_t SimCh341a::nowNs() const
{
    return bus_->nowUs() * 1000u + picoseconds_ / 1000u;
}

void SimCh341a::busStep(const char *what)
{
    if (targetDrivesSda_)
        fault(std::string(what) + " after an acknowledged read byte, while the target drives SDA");
    targetDrivesSda_ = false;
}

uint64_t SimCh341a::latencyUs() const
{
    return static_cast<uint64_t>(options_.transferLatency.count());
}

void SimCh341a::startOut(const std::vector<uint8_t> &data)
{
    if (!pluggedIn())
        throw Ch341aUsb::errors().unplugged(location());
    if (outs_.size() >= kQueue)
        throw std::logic_error("more OUT transfers than the pipe queues");
    ++outTransfers_;
    outs_.push_back(OutTransfer{data, 0, bus_->nowUs()});
}

void SimCh341a::startIn(std::size_t length)
{
    if (!pluggedIn())
        throw Ch341aUsb::errors().unplugged(location());
    if (ins_.size() >= kQueue)
        throw std::logic_error("more IN transfers than the pipe queues");
    ++inTransfers_;
    ins_.push_back(InTransfer{length, {}, bus_->nowUs()});
}

void SimCh341a::cancel()
{
    outs_.clear();
    ins_.clear();
    done_.clear();
}

std::optional<UsbBulkPipe::Completion> SimCh341a::wait(std::chrono::milliseconds timeout)
{
    const uint64_t limitUs = bus_->nowUs() + static_cast<uint64_t>(timeout.count()) * 1000;
    // Each way completes in order, so the earliest of all is the one the host sees first.
    const auto earliest = [this] {
        return std::min_element(done_.begin(), done_.end(), [](const Done &a, const Done &b) { return a.atUs < b.atUs; });
    };
    while ((done_.empty() || earliest()->atUs > bus_->nowUs()) && bus_->nowUs() < limitUs && step()) {
    }
    if (done_.empty() || earliest()->atUs > limitUs) {
        bus_->setNowUs(std::max(bus_->nowUs(), limitUs));
        return std::nullopt;
    }
    const auto first = earliest();
    Done done = std::move(*first);
    done_.erase(first);
    bus_->setNowUs(std::max(bus_->nowUs(), done.atUs));
    return std::move(done.completion);
}

// One thing the device and the host controller can do next; false when neither can move.
bool SimCh341a::step()
{
    if (!pluggedIn() && (!ins_.empty() || !outs_.empty()))
        throw Ch341aUsb::errors().unplugged(location());
    return fillIn() || feedOut();
}

bool SimCh341a::fillIn()
{
    if (ins_.empty() || answers_.empty())
        return false;
    InTransfer &in = ins_.front();
    bus_->setNowUs(std::max(bus_->nowUs(), in.startUs + latencyUs()));
    if (answers_.front().size() > in.length - in.data.size())
        throw Ch341aUsb::errors().failed(location(), "answer", "Overflow");
    const std::vector<uint8_t> packet = *takeAnswer();
    in.data.insert(in.data.end(), packet.begin(), packet.end());
    if (packet.size() < kPacket || in.data.size() == in.length) {
        complete({true, std::move(in.data)}, in.startUs);
        ins_.pop_front();
    }
    return true;
}

bool SimCh341a::feedOut()
{
    if (outs_.empty())
        return false;
    OutTransfer &out = outs_.front();
    bus_->setNowUs(std::max(bus_->nowUs(), out.startUs + latencyUs()));
    const std::size_t length = std::min(kPacket, out.data.size() - out.next);
    if (!takePacket(out.data.data() + out.next, length))
        return false;
    out.next += length;
    if (out.next >= out.data.size()) {
        complete({false, {}}, out.startUs);
        outs_.pop_front();
    }
    return true;
}

void SimCh341a::complete(Completion completion, uint64_t startUs)
{
    done_.push_back({std::move(completion), std::max(bus_->nowUs(), startUs + latencyUs())});
}

bool SimCh341a::takePacket(const uint8_t *packet, std::size_t length)
{
    if (!pluggedIn())
        throw Ch341aUsb::errors().unplugged(location());
    if (packetsToStall_ == 0 || answers_.size() >= options_.heldAnswers)
        return false;
    --packetsLeft_;
    --packetsToStall_;
    ++outPackets_;
    runPacket(packet, length);
    return true;
}

std::optional<std::vector<uint8_t>> SimCh341a::takeAnswer()
{
    if (answers_.empty())
        return std::nullopt;
    std::vector<uint8_t> packet = std::move(answers_.front());
    answers_.pop_front();
    ++inPackets_;
    return packet;
}

void SimCh341a::runPacket(const uint8_t *packet, std::size_t length)
{
    std::vector<uint8_t> answer;
    if (packet[0] == kSpiStream) {
        elapse(spi_.runSpi(packet, length, nowNs(), answer));
        if (!answer.empty())
            answers_.push_back(std::move(answer));
        return;
    }
    if (packet[0] == kUioStream) {
        elapse(spi_.runUio(packet, length, nowNs(), answer));
        if (!answer.empty())
            answers_.push_back(std::move(answer));
        return;
    }
    if (packet[0] != kI2cStream) {
        fault("packet opens with " + hex(packet[0]) + ", not a stream command");
        return;
    }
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
