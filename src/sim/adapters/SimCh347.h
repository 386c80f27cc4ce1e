#pragma once

#include "Ch347Usb.h"
#include "SimCh347Spi.h"
#include "SimUsbDevice.h"
#include "SimWchI2c.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimByteBus;

// The far side of a CH347 (T in mode 1, or F) behind its 512-byte bulk endpoints. An OUT packet
// that opens with 0xAA is an I2C stream (see SimWchI2c: the CH341A's commands, up to 63 bytes a
// command, every byte sent answered 01 when acknowledged and 00 when not); any other is one
// frame, [command][length, 16 bits][payload] (see SimCh347Spi for the SPI payloads):
//   C0 configuration, answered [C0 01 00 status]      C1 chip select, not answered
//   C4 SPI write, answered [C4 01 00 00]               C3 SPI read of a 32-bit count, answered in
//   CA 00 the firmware, answered [CA 04 00 lo hi 0 0]     frames of up to 507 data bytes
//   CA 01 the SPI configuration, answered [CA 1A 00] and its 26 bytes
//   E2 the CH347F's pin functions, answered [E2 01 00 00]
// What the device answers after a refused I2C byte is documented nowhere; as the weakest reading
// of WCH's library (which has a switch to go on after one) the refused byte ends its packet's
// stream unless told otherwise. A frame must fill its packet to the length it gives; frames that do not, unknown frames, and
// the CH347T's pin functions, are listed as faults and not carried out. The model holds two
// unread answer frames (as little as a read that keeps the wire busy allows) and takes no
// packet while they wait, or while a read still has bytes to clock. Time is virtual: a set
// latency per USB transfer, eight clocks a SPI byte, nine an I2C byte.
class SimCh347 : public SimUsbDevice {
public:
    struct Options {
        Ch347Usb::Model model = Ch347Usb::Model::T;
        uint16_t firmware = 0x0341;
        std::size_t heldAnswers = 2;
        // A high-speed bulk transfer through the host controller: one microframe.
        std::chrono::microseconds transferLatency{125};
        // What the device takes to run one frame besides the bytes it clocks.
        std::chrono::nanoseconds frameTime{2000};
        // An I2C byte refused ends its packet's stream, as WCH's library allows by default.
        bool stopsAtRefusal = true;
    };

    explicit SimCh347(std::shared_ptr<SimByteBus> bus);
    SimCh347(std::shared_ptr<SimByteBus> bus, Options options);
    const Options &options() const { return options_; }

    SimCh347Spi &spi() { return spi_; }
    const SimCh347Spi &spi() const { return spi_; }
    unsigned kilohertz() const { return i2c_.kilohertz(); }
    const std::vector<std::string> &events() const { return i2c_.events(); }
    void clearEvents() { i2c_.clearEvents(); }
    // Whether the CH347F's pins were set to carry SPI and I2C.
    bool pinsSet() const { return pinsSet_; }

private:
    void runPacket(const uint8_t *packet, std::size_t length) override;
    bool resume() override;
    bool working() const override { return readLeft_ > 0; }
    void runFrame(uint8_t command, const uint8_t *payload, std::size_t length);
    void status(uint8_t command, uint8_t value);
    void elapse(std::chrono::nanoseconds time);

    Options options_;
    SimCh347Spi spi_;
    SimWchI2c i2c_;
    std::size_t readLeft_ = 0;
    bool pinsSet_ = false;
};
