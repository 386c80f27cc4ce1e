#include "SimSerprog.h"

#include "SimSpiTarget.h"

#include <algorithm>
#include <cstdio>

namespace {

// The protocol's commands and answers, as its document numbers them.
constexpr uint8_t kAck = 0x06, kNak = 0x15;
constexpr uint8_t kQueryInterface = 0x01, kQueryCommands = 0x02, kQueryName = 0x03, kQuerySerialBuffer = 0x04,
                  kQueryBusTypes = 0x05, kQueryWriteMax = 0x08, kSyncNop = 0x10, kQueryReadMax = 0x11,
                  kSetBusType = 0x12, kSpiOperation = 0x13, kSetSpiFrequency = 0x14, kSetPinState = 0x15,
                  kSetChipSelect = 0x16, kSetSpiMode = 0x17, kSetCsMode = 0x18;

// Parameter bytes after the opcode; O_SPIOP's data follows its 6.
std::size_t parameters(uint8_t command)
{
    switch (command) {
    case 0x09: return 3;
    case 0x0A: return 6;
    case 0x0C: return 4;
    case 0x0D: return 6;
    case 0x0E: return 4;
    case kSetBusType: return 1;
    case kSpiOperation: return 6;
    case kSetSpiFrequency: return 4;
    case kSetPinState:
    case kSetChipSelect:
    case kSetSpiMode:
    case kSetCsMode: return 1;
    default: return 0;
    }
}

uint32_t little(const std::vector<uint8_t> &bytes, std::size_t at, std::size_t count)
{
    uint32_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | bytes.at(at + i);
    return value;
}

void putLittle(std::vector<uint8_t> &bytes, uint32_t value, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::string hex(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

} // namespace

SimSerprog::SimSerprog(Firmware firmware)
    : firmware_(std::move(firmware)), clockHz_(firmware_.clocksHz.empty() ? 0 : firmware_.clocksHz.front())
{
}

SimSerprog::~SimSerprog() = default;

bool SimSerprog::lists(uint8_t command) const
{
    return std::find(firmware_.commands.begin(), firmware_.commands.end(), command) != firmware_.commands.end();
}

void SimSerprog::pass(std::chrono::nanoseconds time)
{
    now_ += time;
    if (chip_)
        chip_->elapse(time);
}

std::size_t SimSerprog::lengthOf(const std::vector<uint8_t> &request) const
{
    const std::size_t fixed = 1 + parameters(request[0]);
    if (request[0] != kSpiOperation || request.size() < fixed)
        return fixed;
    return fixed + little(request, 1, 3);
}

void SimSerprog::receive(const std::vector<uint8_t> &bytes)
{
    if (pulled_)
        return;
    awaited_ = true;
    pass(firmware_.turnaround + firmware_.byteTime * static_cast<long>(bytes.size()));
    for (uint8_t byte : bytes) {
        if (pullAfter_ != ~0u && pullAfter_-- == 0) {
            pulled_ = true;
            return;
        }
        if (silenceAfter_ != ~0u && silenceAfter_-- == 0)
            silent_ = true;
        if (silent_)
            continue;
        request_.push_back(byte);
        if (request_.size() == lengthOf(request_)) {
            std::vector<uint8_t> request;
            request.swap(request_);
            sinceRead_ += request.size();
            if (requestsSinceRead_++ > 0 && sinceRead_ > firmware_.serialBuffer) {
                faults_.push_back("request " + hex(request[0]) + " overflowed the " + std::to_string(firmware_.serialBuffer)
                                  + "-byte serial buffer and was lost");
                continue;
            }
            execute(request);
        }
    }
}

std::vector<uint8_t> SimSerprog::answers(std::size_t count)
{
    if (output_.empty())
        return {};
    // The host waits a turnaround for the first answer after it sent; what follows is already
    // on its side.
    if (awaited_)
        pass(firmware_.turnaround);
    awaited_ = false;
    const std::size_t taken = std::min(count, output_.size());
    std::vector<uint8_t> bytes(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(taken));
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(taken));
    pass(firmware_.byteTime * static_cast<long>(taken));
    sinceRead_ = 0;
    requestsSinceRead_ = 0;
    return bytes;
}

void SimSerprog::answer(const std::vector<uint8_t> &bytes)
{
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void SimSerprog::execute(const std::vector<uint8_t> &request)
{
    const uint8_t command = request[0];
    if (command == kSyncNop) {
        answer({kNak, kAck});
        return;
    }
    if (!lists(command)) {
        faults_.push_back("command " + hex(command) + " is not in the firmware's command map");
        answer({kNak});
        return;
    }
    if (command == firmware_.refuses) {
        answer({kNak});
        return;
    }
    std::vector<uint8_t> reply{kAck};
    switch (command) {
    case kQueryInterface: putLittle(reply, firmware_.interfaceVersion, 2); break;
    case kQueryCommands: {
        std::array<uint8_t, 32> map{};
        for (uint8_t listed : firmware_.commands)
            map[listed / 8] |= static_cast<uint8_t>(1u << (listed % 8));
        reply.insert(reply.end(), map.begin(), map.end());
        break;
    }
    case kQueryName: {
        std::string name = firmware_.name;
        name.resize(16, '\0');
        reply.insert(reply.end(), name.begin(), name.end());
        break;
    }
    case kQuerySerialBuffer: putLittle(reply, firmware_.serialBuffer, 2); break;
    case kQueryBusTypes: reply.push_back(firmware_.busTypes); break;
    case kQueryWriteMax: putLittle(reply, firmware_.writeMax, 3); break;
    case kQueryReadMax: putLittle(reply, firmware_.readMax, 3); break;
    case kSetPinState: pinsDriven_ = request[1] != 0; break;
    case kSpiOperation: spiOperation(request); return;
    case kSetSpiFrequency: setFrequency(request); return;
    default: break;
    }
    answer(reply);
}

void SimSerprog::setFrequency(const std::vector<uint8_t> &request)
{
    const uint32_t asked = little(request, 1, 4);
    if (asked == 0 || firmware_.clocksHz.empty()) {
        answer({kNak});
        return;
    }
    const auto fits = std::find_if(firmware_.clocksHz.begin(), firmware_.clocksHz.end(),
                                   [asked](uint32_t hz) { return hz <= asked; });
    clockHz_ = fits == firmware_.clocksHz.end() ? firmware_.clocksHz.back() : *fits;
    std::vector<uint8_t> reply{kAck};
    putLittle(reply, clockHz_, 4);
    answer(reply);
}

void SimSerprog::spiOperation(const std::vector<uint8_t> &request)
{
    const uint32_t out = little(request, 1, 3);
    const uint32_t in = little(request, 4, 3);
    // 0 for a limit: none but what the 24-bit lengths hold.
    const auto past = [](uint32_t length, uint32_t limit) { return limit != 0 && length > limit; };
    if (past(out, firmware_.writeMax) || past(in, firmware_.readMax)) {
        faults_.push_back("O_SPIOP of " + std::to_string(out) + " out, " + std::to_string(in) + " in, past the limits");
        answer({kNak});
        return;
    }
    if (!pinsDriven_)
        faults_.push_back("O_SPIOP with the chip's pins released");
    std::vector<uint8_t> reply{kAck};
    const std::chrono::nanoseconds byte(8 * 1000000000ll / std::max<uint32_t>(clockHz_, 1));
    if (chip_)
        chip_->select();
    for (uint32_t i = 0; i < out; ++i) {
        if (chip_)
            chip_->exchange(request[7 + i]);
        pass(byte);
    }
    for (uint32_t i = 0; i < in; ++i) {
        reply.push_back(chip_ ? chip_->exchange(0xFF) : 0xFF);
        pass(byte);
    }
    if (chip_)
        chip_->deselect();
    answer(reply);
}
