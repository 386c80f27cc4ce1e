#pragma once

#include "SimCh341aSpi.h"
#include "UsbBulkPipe.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SimByteBus;

// The far side of a CH341A in its I2C/SPI mode, behind the bulk endpoints: it takes OUT
// transfers as 32-byte packets, runs each packet's stream commands as the maker documents them
// (I2C on the simulated bus, SPI and UIO on its SPI side, see SimCh341aSpi), and answers with one
// IN packet per packet that returned bytes. Decoded from the published command set, not from
// what our encoder emits:
//   0xAA           opens a packet's I2C stream; the stream ends at 0x00 or the packet's end
//   0x74 / 0x75    START (or repeated START) / STOP
//   0x80 | n       n bytes out (n <= 32); n = 0: one byte, whose acknowledge is answered, bit 7 set
//                  when refused
//   0xC0 | n       n bytes in, each acknowledged; n = 0: one byte, not acknowledged
//   0x60 | m       settings: bits 1-0 the SCL rate, 20, 100 (at power-up), 400 or 750 kHz
//   0x40 | n       wait n us;  0x50 | n  wait n ms (n <= 15)
// How many unread answer packets the device holds is documented nowhere; a capture shows a real
// one running about two packets ahead, so the model holds one unless told otherwise, and takes
// no packet while that many wait for the host.
// Time is virtual: nine clocks a byte at the chosen rate, and a set latency per USB transfer,
// from its start until the device sees its first packet or hands over its first answer, and at
// least until it completes. Transfers under way at the same time wait at the same time.
// Misuse a real chip would not survive (a stream past its packet, too many answer bytes for one
// packet, a START or STOP while the target still drives SDA after an acknowledged read) is
// carried out as well as it can be and listed in faults().
class SimCh341a : public UsbBulkPipe {
public:
    struct Options {
        // Answer packets waiting for the host before the device stops taking packets.
        std::size_t heldAnswers = 1;
        // What one bulk transfer costs, about a full-speed frame's share.
        std::chrono::microseconds transferLatency{500};
        // One SPI byte with the adapter's gaps between bytes, as measured on the bus.
        std::chrono::nanoseconds spiByteTime{14700};
        // One UIO stream command other than a wait: an estimate, not measured (the SPI side's
        // 14.7 us a byte is about 1.8 us a clock).
        std::chrono::nanoseconds uioStepTime{1000};
    };

    explicit SimCh341a(std::shared_ptr<SimByteBus> bus);
    SimCh341a(std::shared_ptr<SimByteBus> bus, Options options);
    const Options &options() const { return options_; }

    void startOut(const std::vector<uint8_t> &data) override;
    void startIn(std::size_t length) override;
    std::optional<Completion> wait(std::chrono::milliseconds timeout) override;
    void cancel() override;
    std::string location() const override { return "simulated USB"; }
    std::chrono::microseconds elapsed() const override;
    void pause(std::chrono::microseconds time) override;

    // The device alone, for a stand-in that plays the host controller itself. One OUT packet:
    // false when the device takes none now.
    bool takePacket(const uint8_t *packet, std::size_t length);
    // The oldest answer packet the host has not read.
    std::optional<std::vector<uint8_t>> takeAnswer();

    // The SPI socket and its pins.
    SimCh341aSpi &spi() { return spi_; }
    const SimCh341aSpi &spi() const { return spi_; }

    unsigned kilohertz() const { return kilohertz_; }
    unsigned outTransfers() const { return outTransfers_; }
    unsigned inTransfers() const { return inTransfers_; }
    unsigned outPackets() const { return outPackets_; }
    unsigned inPackets() const { return inPackets_; }

    // The bus as the chip drove it: "S", "A0+" (a byte out, acknowledged), "A0-" (refused),
    // "r5A+" (a byte in, acknowledged by the chip), "r5A-", "P", "wait 5 us", "speed 400 kHz".
    const std::vector<std::string> &events() const { return events_; }
    void clearEvents() { events_.clear(); }
    const std::vector<std::string> &faults() const { return faults_; }

    // The cable comes out after this many more OUT packets have run: the rest of that transfer
    // and every later one fail as libusb reports a vanished device.
    void unplugAfter(unsigned packets) { packetsLeft_ = packets; }
    bool pluggedIn() const { return packetsLeft_ != 0; }
    // The device hangs after this many more OUT packets: it takes no more and answers nothing.
    void stallAfter(unsigned packets) { packetsToStall_ = packets; }

private:
    struct OutTransfer {
        std::vector<uint8_t> data;
        std::size_t next;
        uint64_t startUs;
    };
    struct InTransfer {
        std::size_t length;
        std::vector<uint8_t> data;
        uint64_t startUs;
    };
    struct Done {
        Completion completion;
        uint64_t atUs;
    };

    bool step();
    bool fillIn();
    bool feedOut();
    void complete(Completion completion, uint64_t startUs);
    uint64_t latencyUs() const;

    void runPacket(const uint8_t *packet, std::size_t length);
    std::size_t runCommand(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer);
    std::size_t runOut(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer);
    void runIn(uint8_t command, std::vector<uint8_t> &answer);
    void busStep(const char *what);
    void clocks(unsigned count);
    void elapse(std::chrono::nanoseconds time);
    uint64_t nowNs() const;
    void fault(const std::string &what);

    std::shared_ptr<SimByteBus> bus_;
    Options options_;
    SimCh341aSpi spi_;
    unsigned kilohertz_ = 100;
    uint64_t picoseconds_ = 0;
    bool targetDrivesSda_ = false;
    std::deque<std::vector<uint8_t>> answers_;
    std::deque<OutTransfer> outs_;
    std::deque<InTransfer> ins_;
    std::deque<Done> done_;
    unsigned outTransfers_ = 0;
    unsigned inTransfers_ = 0;
    unsigned outPackets_ = 0;
    unsigned inPackets_ = 0;
    unsigned packetsLeft_ = ~0u;
    unsigned packetsToStall_ = ~0u;
    std::vector<std::string> events_;
    std::vector<std::string> faults_;
};
