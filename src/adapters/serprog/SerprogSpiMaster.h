#pragma once

#include "SpiMaster.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SerprogLink;

// A SPI master over the serprog protocol (a Raspberry Pi Pico or an Arduino running a serprog
// firmware, on a serial line or behind TCP). Opening synchronises with the device, reads its
// interface version, command map, bus types, buffer and length limits, and asks the clock;
// nothing the firmware does not list is ever sent, and a firmware that lacks what SPI needs is
// refused naming the command. Commands go out as O_SPIOP requests, as many back to back as its
// serial buffer holds, so a page program and its status poll cost one round trip; a command's
// wait is slept on the host, which the protocol leaves no other place for.
class SerprogSpiMaster : public SpiMaster {
public:
    // The protocol's commands as its document numbers them, and its two answers.
    enum Command : uint8_t {
        kNop = 0x00,
        kQueryInterface = 0x01,
        kQueryCommands = 0x02,
        kQueryName = 0x03,
        kQuerySerialBuffer = 0x04,
        kQueryBusTypes = 0x05,
        kQueryWriteMax = 0x08,
        kSyncNop = 0x10,
        kQueryReadMax = 0x11,
        kSetBusType = 0x12,
        kSpiOperation = 0x13,
        kSetSpiFrequency = 0x14,
        kSetPinState = 0x15,
    };
    static constexpr uint8_t kAck = 0x06, kNak = 0x15;
    static constexpr uint8_t kBusSpi = 0x08;
    // What the protocol lets a host assume when a firmware does not say.
    static constexpr uint16_t kDefaultSerialBuffer = 16;
    // The longest O_SPIOP's 24-bit lengths hold: a firmware's 0 (2^24) for its limit means this.
    static constexpr uint32_t kMaxLength = (1u << 24) - 1;
    // For deadlines when the firmware does not report its clock: slower than any that lists SPI.
    static constexpr uint32_t kUnknownClockHz = 100000;

    // kilohertz: the clock to ask for, 0 to leave the firmware's own. Throws SpiError.
    SerprogSpiMaster(std::shared_ptr<SerprogLink> link, unsigned kilohertz = 0);
    // Lets go of the chip's pins where the firmware can.
    ~SerprogSpiMaster() override;
    SerprogSpiMaster(const SerprogSpiMaster &) = delete;
    SerprogSpiMaster &operator=(const SerprogSpiMaster &) = delete;

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override;
    uint32_t clockHz() const override { return grantedHz_ ? grantedHz_ : kUnknownClockHz; }
    uint32_t maxReadCount() const override { return maxRead_; }
    uint32_t maxWriteCount() const override { return maxWrite_; }
    // As many reads as one batch of requests holds: a round trip costs more than their bytes.
    uint32_t readRunHint() const override;

    bool supports(uint8_t command) const { return commands_[command / 8] >> (command % 8) & 1; }
    // "serprog 'pico-serprog' on /dev/ttyACM0".
    std::string description() const;
    // "SPI at 12000 kHz granted", or that the firmware sets none.
    std::string clockText() const;
    // The clock the firmware granted; 0 when it reports none.
    uint32_t grantedHz() const { return grantedHz_; }
    uint16_t serialBuffer() const { return serialBuffer_; }
    // Batches of requests sent before their answers were read.
    unsigned roundTrips() const { return roundTrips_; }

private:
    void synchronise();
    void handshake(unsigned kilohertz);
    void require(uint8_t command, const char *what) const;
    // Sends a command and returns what follows its ACK; throws on NAK or silence.
    std::vector<uint8_t> ask(uint8_t command, const std::vector<uint8_t> &parameters, std::size_t answer,
                             const char *what);
    std::vector<uint8_t> readExactly(std::size_t count, std::chrono::milliseconds timeout, const char *what);
    void runBatch(const std::vector<SpiCommand> &commands, std::size_t first, std::size_t end,
                  std::vector<std::vector<uint8_t>> &answers);
    std::chrono::milliseconds timeoutFor(std::size_t bytes) const;

    std::shared_ptr<SerprogLink> link_;
    std::array<uint8_t, 32> commands_{};
    std::string firmware_;
    uint16_t serialBuffer_ = kDefaultSerialBuffer;
    uint32_t maxRead_ = kMaxLength;
    uint32_t maxWrite_ = kMaxLength;
    uint32_t grantedHz_ = 0;
    unsigned roundTrips_ = 0;
};
