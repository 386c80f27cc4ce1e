#include "SimCh341a.h"

#include "Ch341aUsb.h"
#include "SimByteBus.h"
#include "SimText.h"


namespace {

// The command set as the maker's interface library header documents it, written out here on
// its own so the model does not share the encoder's constants.
constexpr uint8_t kI2cStream = 0xAA;
constexpr uint8_t kSpiStream = 0xA8;
constexpr uint8_t kUioStream = 0xAB;
// wMaxPacketSize of both bulk endpoints.
constexpr std::size_t kPacket = 32;

// Bits 6-0 of an acknowledge answer are not documented; a fixed pattern shows a master that
// reads more than bit 7.
const SimWchI2c::Chip kI2c{kPacket, 32, false, 0x15, 0x95, {20, 100, 400, 750}, 0x03, false};

} // namespace

SimCh341a::SimCh341a(std::shared_ptr<SimByteBus> bus) : SimCh341a(std::move(bus), Options())
{
}

SimCh341a::SimCh341a(std::shared_ptr<SimByteBus> bus, Options options)
    : SimUsbDevice(bus, Ch341aUsb::errors(), {kPacket, options.heldAnswers, options.transferLatency}),
      options_(options), spi_(options.spiByteTime, options.uioStepTime),
      i2c_(bus, kI2c, [this](uint64_t picoseconds) { elapsePicoseconds(picoseconds); },
           [this](const std::string &what) { fault(what); })
{
}

void SimCh341a::runPacket(const uint8_t *packet, std::size_t length)
{
    std::vector<uint8_t> reply;
    if (packet[0] == kSpiStream) {
        elapsePicoseconds(static_cast<uint64_t>(spi_.runSpi(packet, length, nowNs(), reply).count()) * 1000u);
    } else if (packet[0] == kUioStream) {
        elapsePicoseconds(static_cast<uint64_t>(spi_.runUio(packet, length, nowNs(), reply).count()) * 1000u);
    } else if (packet[0] == kI2cStream) {
        i2c_.run(packet, length, reply);
    } else {
        fault("packet opens with " + SimText::hex(packet[0]) + ", not a stream command");
    }
    if (!reply.empty())
        answer(std::move(reply));
}
