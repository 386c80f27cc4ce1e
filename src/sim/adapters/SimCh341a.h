#pragma once

#include "SimCh341aSpi.h"
#include "SimUsbDevice.h"
#include "SimWchI2c.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimByteBus;

// The far side of a CH341A in its I2C/SPI mode, behind the bulk endpoints: it takes OUT
// transfers as 32-byte packets, runs each packet's stream commands as the maker documents them
// (I2C on the simulated bus, see SimWchI2c; SPI and UIO on its SPI side, see SimCh341aSpi), and
// answers with one IN packet per packet that returned bytes. An acknowledge answers with bit 7
// set when refused, the rates are 20, 100 (at power-up), 400 or 750 kHz.
// How many unread answer packets the device holds is documented nowhere; a capture shows a real
// one running about two packets ahead, so the model holds one unless told otherwise, and takes
// no packet while that many wait for the host.
// Time is virtual: nine clocks a byte at the chosen rate, and a set latency per USB transfer.
class SimCh341a : public SimUsbDevice {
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

    // The SPI socket and its pins.
    SimCh341aSpi &spi() { return spi_; }
    const SimCh341aSpi &spi() const { return spi_; }

    unsigned kilohertz() const { return i2c_.kilohertz(); }
    // The bus as the chip drove it, see SimWchI2c.
    const std::vector<std::string> &events() const { return i2c_.events(); }
    void clearEvents() { i2c_.clearEvents(); }

private:
    void runPacket(const uint8_t *packet, std::size_t length) override;

    Options options_;
    SimCh341aSpi spi_;
    SimWchI2c i2c_;
};
