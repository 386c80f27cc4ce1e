#include "SimFtdi.h"

#include "UsbError.h"

namespace {

// libftdi1's ftdi.h names these requests; the values are the chip's.
constexpr uint8_t kReset = 0x00, kSetBaudRate = 0x03, kPollModemStatus = 0x05, kSetLatency = 0x09,
                  kGetLatency = 0x0A, kSetBitMode = 0x0B;
constexpr uint16_t kResetSio = 0, kPurgeRx = 1, kPurgeTx = 2;
constexpr uint8_t kMpsseMode = 0x02;
// Modem status: CTS, DSR clear; line status: transmitter holding and shift registers empty.
constexpr uint8_t kModemStatus = 0x01, kLineStatus = 0x60;
constexpr unsigned kPowerUpLatencyMs = 16;

void put16(std::vector<uint8_t> &bytes, unsigned value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

SimFtdi::SimFtdi(Options options)
    : options_(std::move(options)), chip_(FtdiUsb::byName(options_.chip)), latencyMs_(chip_.channels, kPowerUpLatencyMs)
{
    for (unsigned i = 0; i < chip_.channels; ++i)
        channels_.emplace_back(chip_.txBuffer, chip_.rxBuffer, chip_.driveZero, options_.chipSelectPin);
}

std::vector<uint8_t> SimFtdi::descriptors() const
{
    std::vector<uint8_t> bytes = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40};
    put16(bytes, FtdiUsb::kVendor);
    put16(bytes, chip_.product);
    put16(bytes, chip_.bcdDevice);
    bytes.insert(bytes.end(), {0x01, 0x02, 0x03, 0x01});
    const unsigned total = 9 + chip_.channels * (9 + 2 * 7);
    bytes.insert(bytes.end(), {0x09, 0x02});
    put16(bytes, total);
    bytes.insert(bytes.end(), {static_cast<uint8_t>(chip_.channels), 0x01, 0x00, 0x80, 0x32});
    for (unsigned i = 0; i < chip_.channels; ++i) {
        bytes.insert(bytes.end(), {0x09, 0x04, static_cast<uint8_t>(i), 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02});
        const UsbDevice device = FtdiUsb::device(chip_, i);
        for (uint8_t endpoint : {device.inEndpoint, device.outEndpoint}) {
            bytes.insert(bytes.end(), {0x07, 0x05, endpoint, 0x02});
            put16(bytes, FtdiUsb::kPacketSize);
            bytes.push_back(0x00);
        }
    }
    return bytes;
}

std::string SimFtdi::text(unsigned index) const
{
    static const char *const products[] = {"Single RS232-HS", "Dual RS232-HS", "Quad RS232-HS"};
    switch (index) {
    case 1:
        return "FTDI";
    case 2:
        return products[chip_.channels == 1 ? 0 : chip_.channels == 2 ? 1 : 2];
    case 3:
        return options_.serial;
    default:
        return {};
    }
}

SimFtdiMpsse *SimFtdi::channelAt(unsigned index)
{
    return index >= 1 && index <= channels_.size() ? &channels_[index - 1] : nullptr;
}

bool SimFtdi::countPacket()
{
    if (unplugIn_ == 0)
        throw UsbError("the simulated FTDI board was unplugged");
    if (unplugIn_ != ~0u)
        --unplugIn_;
    if (silentIn_ == 0)
        return false;
    if (silentIn_ != ~0u)
        --silentIn_;
    for (SimFtdiMpsse &each : channels_) {
        if (!each.busy())
            each.advance(options_.packetTime);
    }
    return true;
}

std::optional<std::vector<uint8_t>> SimFtdi::control(uint8_t requestType, uint8_t request, uint16_t value,
                                                     uint16_t index, uint16_t length)
{
    SimFtdiMpsse *mpsse = channelAt(index & 0xFF);
    if (!mpsse || (requestType & 0x60) != 0x40 || !countPacket())
        return std::nullopt;
    std::vector<uint8_t> in;
    switch (request) {
    case kReset:
        if (value == kResetSio || value == kPurgeRx || value == kPurgeTx)
            mpsse->purge();
        break;
    case kSetLatency:
        latencyMs_[(index & 0xFF) - 1] = std::max<unsigned>(1, value & 0xFF);
        break;
    case kGetLatency:
        in.push_back(static_cast<uint8_t>(latencyMs_[(index & 0xFF) - 1]));
        break;
    case kSetBitMode:
        mpsse->setMode((value >> 8) == kMpsseMode);
        break;
    case kPollModemStatus:
        in = {kModemStatus, kLineStatus};
        break;
    case kSetBaudRate:
    default:
        // Flow control, data format, event and error characters: nothing the MPSSE uses.
        break;
    }
    in.resize(std::min<std::size_t>(in.size(), length));
    return in;
}

bool SimFtdi::takeOut(uint8_t endpoint, const uint8_t *data, std::size_t length)
{
    SimFtdiMpsse *mpsse = channelAt(endpoint / 2);
    if (!mpsse || !countPacket())
        return false;
    if (!mpsse->take(data, length))
        return false;
    ++outPackets_;
    return true;
}

std::optional<std::vector<uint8_t>> SimFtdi::takeIn(uint8_t endpoint)
{
    const unsigned index = (endpoint & 0x7F) / 2 + 1;
    SimFtdiMpsse *mpsse = channelAt(index);
    if (!mpsse || !countPacket())
        return std::nullopt;
    const std::size_t room = FtdiUsb::kPacketSize - FtdiUsb::kStatusBytes;
    // Short of a full packet, the chip sends only on send-immediate or when its timer runs out.
    if (mpsse->pendingAnswers() < room && !mpsse->flushWanted())
        mpsse->advance(std::chrono::milliseconds(latencyMs_[index - 1]));
    std::vector<uint8_t> packet = {kModemStatus, kLineStatus};
    const std::vector<uint8_t> answers = mpsse->answers(room);
    packet.insert(packet.end(), answers.begin(), answers.end());
    ++inPackets_;
    return packet;
}

void SimFtdi::pause(std::chrono::microseconds time)
{
    for (SimFtdiMpsse &each : channels_)
        each.advance(time);
}
