#pragma once

#include "FtdiUsb.h"
#include "SimFtdiMpsse.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An FTDI FT232H, FT2232H or FT4232H at its USB endpoints, from FTDI's datasheets and AN_108,
// and the vendor requests libftdi1 sends (reset and purge, latency timer, bit mode, baud rate,
// modem status). Each MPSSE channel is a SimFtdiMpsse. Every IN packet starts with the two
// status bytes (modem and line status); the chip holds its answers until it has a full packet, a send-immediate
// came, or its latency timer runs out (16 ms at power-up), and an IN with nothing to send takes
// the status bytes alone after that timer. Each transfer costs usbLatency on the model's clock
// (a high-speed microframe) and each packet packetTime (512 bytes at 480 Mbit/s), except while
// the MPSSE still has commands to carry out: its buffers let the packets move as it clocks.
// Faults: unplugged after so many packets, silent (NAKs everything) after so many.
class SimFtdi {
public:
    struct Options {
        std::string chip = "FT232H";
        std::string serial = "FT5KV1A3";
        unsigned chipSelectPin = 3;
        std::chrono::microseconds usbLatency{125};
        std::chrono::nanoseconds packetTime{8533};
    };

    explicit SimFtdi(Options options);

    const FtdiChip &chip() const { return chip_; }
    const Options &options() const { return options_; }
    SimFtdiMpsse &channel(unsigned index) { return channels_.at(index); }

    // The device and configuration descriptors: one vendor interface a channel, bulk IN 0x81 + 2n
    // and OUT 0x02 + 2n of 512 bytes.
    std::vector<uint8_t> descriptors() const;
    // String descriptor index: 1 maker, 2 product, 3 serial number.
    std::string text(unsigned index) const;

    // A vendor request; index selects the channel (1 = A). The IN data, or nothing for a
    // request the chip stalls.
    std::optional<std::vector<uint8_t>> control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                                uint16_t length);
    // A bulk transfer begins.
    void startTransfer() { pause(options_.usbLatency); }
    // One OUT packet; false while the channel's buffer has no room (NAK).
    bool takeOut(uint8_t endpoint, const uint8_t *data, std::size_t length);
    // One IN packet, status bytes first; nothing when the chip NAKs (only when silent).
    std::optional<std::vector<uint8_t>> takeIn(uint8_t endpoint);

    // Time passing on the host's side between transfers.
    void pause(std::chrono::microseconds time);

    void unplugAfter(unsigned packets) { unplugIn_ = packets; }
    void silentAfter(unsigned packets) { silentIn_ = packets; }
    bool pluggedIn() const { return unplugIn_ != 0; }
    unsigned outPackets() const { return outPackets_; }
    unsigned inPackets() const { return inPackets_; }

private:
    SimFtdiMpsse *channelAt(unsigned index);
    bool countPacket();

    Options options_;
    const FtdiChip &chip_;
    std::vector<SimFtdiMpsse> channels_;
    std::vector<unsigned> latencyMs_;
    unsigned unplugIn_ = ~0u;
    unsigned silentIn_ = ~0u;
    unsigned outPackets_ = 0;
    unsigned inPackets_ = 0;
};
