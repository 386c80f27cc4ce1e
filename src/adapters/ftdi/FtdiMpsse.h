#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The MPSSE's command stream as FTDI's AN_108 ("Command Processor for MPSSE and MCU Host Bus
// Emulation Modes") gives it, for the high-speed chips: the data shifting commands,
// the pins, loopback, divisor and send-immediate, and the commands of the FT232H, FT2232H and
// FT4232H alone (divide-by-5, three-phase clocking, clocking without data, drive-zero). Every
// command appends to one buffer; answers() counts the bytes the MPSSE will send back for it.
class FtdiMpsse {
public:
    static constexpr uint32_t kBaseHz = 60'000'000;
    // A shifting command carries 1 to 65536 bytes (length - 1 on the wire).
    static constexpr std::size_t kMaxBytes = 65536;

    // Opcodes, for the encoder and for the models that decode them.
    enum Opcode : uint8_t {
        kBytesOutFalling = 0x11,
        kBitsOutFalling = 0x13,
        kBytesInRising = 0x20,
        kBitsInRising = 0x22,
        kBytesOutFallingInRising = 0x31,
        kSetLowBits = 0x80,
        kGetLowBits = 0x81,
        kLoopbackOff = 0x85,
        kSetDivisor = 0x86,
        kSendImmediate = 0x87,
        kDivideBy5Off = 0x8A,
        kDivideBy5On = 0x8B,
        kThreePhaseOn = 0x8C,
        kThreePhaseOff = 0x8D,
        kIdleBits = 0x8E,
        kIdleBytes = 0x8F,
        kAdaptiveOff = 0x97,
        kDriveZeroOnly = 0x9E,
        // The answer to a command the MPSSE does not know: FA, then that command.
        kBadCommand = 0xFA,
    };

    // The divisor whose clock (60 MHz / ((1 + d) * 2), divide-by-5 off) is the fastest at or
    // below hz; the slowest there is for an hz below it.
    static uint16_t divisorFor(uint32_t hz);
    static uint32_t clockHz(uint16_t divisor);
    // With three-phase clocking each bit takes one and a half periods: the clock
    // on the wire is two thirds of the divisor's.
    static uint16_t threePhaseDivisorFor(uint32_t hz);
    static uint32_t threePhaseClockHz(uint16_t divisor);

    FtdiMpsse &divideBy5(bool on);
    FtdiMpsse &threePhase(bool on);
    FtdiMpsse &adaptiveOff();
    FtdiMpsse &loopbackOff();
    FtdiMpsse &divisor(uint16_t divisor);
    FtdiMpsse &lowBits(uint8_t levels, uint8_t outputs);
    FtdiMpsse &readLowBits();
    FtdiMpsse &driveZeroOnly(uint8_t low, uint8_t high);
    // Mode 0: out on the falling edge, in on the rising edge, most significant bit first.
    FtdiMpsse &bytesOut(const uint8_t *data, std::size_t count);
    FtdiMpsse &bytesIn(std::size_t count);
    FtdiMpsse &bitsOut(uint8_t bits, unsigned count);
    FtdiMpsse &bitsIn(unsigned count);
    // Clocks without data, for a wait the chip's clock measures: 8 * bytes clocks.
    FtdiMpsse &idleBytes(std::size_t bytes);
    FtdiMpsse &sendImmediate();
    // Any byte, as a command: the bad-command check sends one the MPSSE does not know.
    FtdiMpsse &raw(uint8_t byte);

    const std::vector<uint8_t> &bytes() const { return bytes_; }
    std::size_t answers() const { return answers_; }
    // Clocks the commands take on the wire, for time limits.
    uint64_t clocks() const { return clocks_; }
    void clear();

private:
    void lengthPrefixed(uint8_t opcode, std::size_t count);

    std::vector<uint8_t> bytes_;
    std::size_t answers_ = 0;
    uint64_t clocks_ = 0;
};
