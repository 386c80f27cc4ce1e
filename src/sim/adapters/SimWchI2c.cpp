#include "SimWchI2c.h"

#include "SimByteBus.h"
#include "SimText.h"

#include <algorithm>

namespace {

constexpr uint8_t kEnd = 0x00;
constexpr uint8_t kStart = 0x74;
constexpr uint8_t kStop = 0x75;
constexpr uint8_t kCountMask = 0x3F;

} // namespace

SimWchI2c::SimWchI2c(std::shared_ptr<SimByteBus> bus, Chip chip, Elapse elapse, Fault fault)
    : bus_(std::move(bus)), chip_(std::move(chip)), elapse_(std::move(elapse)), fault_(std::move(fault))
{
}

void SimWchI2c::clocks(unsigned count)
{
    elapse_(uint64_t{count} * 1'000'000'000u / kilohertz_);
}

void SimWchI2c::busStep(const char *what)
{
    if (targetDrivesSda_)
        fault_(std::string(what) + " after an acknowledged read byte, while the target drives SDA");
    targetDrivesSda_ = false;
}

void SimWchI2c::run(const uint8_t *packet, std::size_t length, std::vector<uint8_t> &answer)
{
    stopped_ = false;
    for (std::size_t at = 1; at < length && packet[at] != kEnd && !stopped_;)
        at = runCommand(packet, at, length, answer);
    if (answer.size() > chip_.packet)
        fault_(std::to_string(answer.size()) + " answer bytes from one packet");
}

std::size_t SimWchI2c::runCommand(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer)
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
        runSet(command);
    } else if ((command & 0xE0) == 0x40) {
        const uint64_t wait = (command & 0x0F) * ((command & 0x10) ? 1000u : 1u);
        bus_->advance(wait);
        events_.push_back("wait " + std::to_string(wait) + " us");
    } else {
        fault_("unknown stream command " + SimText::hex(command));
    }
    return at + 1;
}

void SimWchI2c::runSet(uint8_t command)
{
    const std::size_t code = command & chip_.speedMask;
    if (code >= chip_.rates.size()) {
        fault_("speed code " + std::to_string(code) + ", which this chip does not have");
        return;
    }
    kilohertz_ = chip_.rates[code];
    events_.push_back("speed " + std::to_string(kilohertz_) + " kHz");
}

std::size_t SimWchI2c::runOut(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer)
{
    const std::size_t count = packet[at] & kCountMask;
    const bool checked = count == 0;
    const std::size_t bytes = checked ? 1 : count;
    if (count > chip_.maxCount)
        fault_("OUT of " + std::to_string(count) + " bytes");
    if (at + 1 + bytes > length) {
        fault_("OUT runs past the end of its packet");
        return length;
    }
    busStep("OUT");
    for (std::size_t i = 0; i < bytes; ++i) {
        const uint8_t value = packet[at + 1 + i];
        clocks(9);
        const bool acknowledged = bus_->write(value);
        events_.push_back(SimText::hex(value) + (acknowledged ? "+" : "-"));
        if (checked || chip_.everyByteAnswered)
            answer.push_back(acknowledged ? chip_.acknowledged : chip_.refused);
        if (!acknowledged && chip_.stopsAtRefusal && (checked || chip_.everyByteAnswered)) {
            stopped_ = true;
            return length;
        }
    }
    return at + 1 + bytes;
}

void SimWchI2c::runIn(uint8_t command, std::vector<uint8_t> &answer)
{
    const std::size_t count = command & kCountMask;
    if (count > chip_.maxCount)
        fault_("IN of " + std::to_string(count) + " bytes");
    const bool acknowledge = count != 0;
    for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
        clocks(9);
        const uint8_t value = bus_->read();
        answer.push_back(value);
        events_.push_back("r" + SimText::hex(value) + (acknowledge ? "+" : "-"));
    }
    targetDrivesSda_ = acknowledge;
}
