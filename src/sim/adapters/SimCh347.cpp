#include "SimCh347.h"

#include "SimText.h"
#include <algorithm>

namespace {

// The frames, written out here on their own so the model does not share the encoder's constants.
constexpr uint8_t kI2cStream = 0xAA;
constexpr uint8_t kConfigure = 0xC0;
constexpr uint8_t kChipSelect = 0xC1;
constexpr uint8_t kRead = 0xC3;
constexpr uint8_t kWrite = 0xC4;
constexpr uint8_t kInformation = 0xCA;
constexpr uint8_t kFunctions = 0xE2;
constexpr std::size_t kPacket = 512;
constexpr std::size_t kHeader = 3;
constexpr std::size_t kMostData = 507;

SimWchI2c::Chip i2cChip(const SimCh347::Options &options)
{
    std::vector<unsigned> rates{20, 100, 400, 750};
    if (options.model == Ch347Usb::Model::F || options.firmware >= 0x0341)
        rates.insert(rates.end(), {50, 200, 1000});
    return {kPacket, 63, true, 0x01, 0x00, rates, 0x07, options.stopsAtRefusal};
}

std::vector<uint8_t> frame(uint8_t command, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> frame(kHeader + payload.size());
    frame[0] = command;
    frame[1] = static_cast<uint8_t>(payload.size());
    frame[2] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + kHeader);
    return frame;
}

} // namespace

SimCh347::SimCh347(std::shared_ptr<SimByteBus> bus) : SimCh347(std::move(bus), Options())
{
}

SimCh347::SimCh347(std::shared_ptr<SimByteBus> bus, Options options)
    : SimUsbDevice(bus, Ch347Usb::errors(options.model), {kPacket, options.heldAnswers, options.transferLatency}),
      options_(options), spi_(options.frameTime),
      i2c_(bus, i2cChip(options), [this](uint64_t picoseconds) { elapsePicoseconds(picoseconds); },
           [this](const std::string &what) { fault(what); })
{
}

void SimCh347::elapse(std::chrono::nanoseconds time)
{
    elapsePicoseconds(static_cast<uint64_t>(time.count()) * 1000u);
}

void SimCh347::status(uint8_t command, uint8_t value)
{
    answer(frame(command, {value}));
}

void SimCh347::runPacket(const uint8_t *packet, std::size_t length)
{
    if (packet[0] == kI2cStream) {
        std::vector<uint8_t> reply;
        i2c_.run(packet, length, reply);
        if (!reply.empty())
            answer(std::move(reply));
        return;
    }
    const std::size_t payload = length < kHeader ? 0 : packet[1] | std::size_t{packet[2]} << 8;
    if (length < kHeader || kHeader + payload != length) {
        fault("a frame " + SimText::hex(packet[0]) + " of " + std::to_string(length) + " bytes that says "
              + std::to_string(payload) + " bytes of payload");
        return;
    }
    runFrame(packet[0], packet + kHeader, payload);
}

void SimCh347::runFrame(uint8_t command, const uint8_t *payload, std::size_t length)
{
    switch (command) {
    case kConfigure:
        status(kConfigure, spi_.configure(payload, length, nowNs()));
        break;
    case kChipSelect:
        elapse(spi_.chipSelect(payload, length, nowNs()));
        break;
    case kWrite:
        elapse(spi_.write(payload, length, nowNs()));
        status(kWrite, 0);
        break;
    case kRead:
        if (length != 4) {
            fault("a read frame of " + std::to_string(length) + " bytes");
            break;
        }
        readLeft_ = payload[0] | std::size_t{payload[1]} << 8 | std::size_t{payload[2]} << 16
                    | std::size_t{payload[3]} << 24;
        break;
    case kInformation:
        if (length == 1 && payload[0] == 0)
            answer(frame(kInformation, {static_cast<uint8_t>(options_.firmware), static_cast<uint8_t>(options_.firmware >> 8), 0, 0}));
        else if (length == 1 && payload[0] == 1)
            answer(frame(kInformation, spi_.configuration()));
        else
            fault("an information frame asking for what the model does not know");
        break;
    case kFunctions:
        if (options_.model != Ch347Usb::Model::F) {
            fault("pin functions set on a CH347T");
            break;
        }
        pinsSet_ = true;
        status(kFunctions, 0);
        break;
    default:
        fault("unknown frame " + SimText::hex(command));
    }
}

bool SimCh347::resume()
{
    const std::size_t count = std::min(kMostData, readLeft_);
    std::vector<uint8_t> data;
    elapse(spi_.read(count, nowNs(), data));
    readLeft_ -= count;
    answer(frame(kRead, std::move(data)));
    return true;
}
