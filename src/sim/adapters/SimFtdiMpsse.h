#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SimBusSlave;
class SimByteBus;
class SimSpiTarget;

// One channel's MPSSE as FTDI's AN_108 describes it, decoded from its tables, not from our
// encoder: the commands come from the channel's transmit buffer and are carried out once
// whole and once the receive buffer has room for all they answer; until then the buffer
// fills and the USB side refuses more. Known: 0x11, 0x20, 0x31 (bytes, mode 0), 0x13 and 0x22
// (bits), 0x80/0x81 and 0x82/0x83 (pins), 0x84/0x85 loopback, 0x86 divisor, 0x87 send
// immediate, 0x8A/0x8B divide-by-5 (on at power-up: a 12 MHz base), 0x8C/0x8D three-phase,
// 0x8E/0x8F clocks without data, 0x96/0x97 adaptive clocking, 0x9E drive-zero (FT232H only);
// anything else answers FA and the byte.
//
// The board wires a SPI chip to ADBUS0 SCK, 1 DO, 2 DI and chip select on the pin given. The
// model lists as faults what a chip would not take as meant: clocking with SCK idling high or
// not driven or open drain, with no chip selected, a data-out edge other than mode 0's.
//
// Or it wires an I2C bus as AN_255 does: ADBUS0 SCL, ADBUS1 and ADBUS2 tied to SDA, pull-ups on
// both. A pin set to 1 drives the line high unless drive-zero (0x9E) releases it; driving SDA
// high against a target's low is a fault. Without three-phase clocking the MPSSE changes SDA at
// SCL's falling edge: the model takes the weakest reading, SDA first, which the target sees as
// a START or STOP. A START held or a STOP set up for less than NXP's I2C-bus manual (UM10204)
// asks at the clock (4 us at 100 kHz or less, for parts rated for standard mode alone) is a
// fault.
//
// With both wired, as the simulator's socket has them (a real clip holds one chip), the SPI
// chip answers while its chip select pin is an output and the I2C bus hears the pins while it
// is not, which is how the two masters leave it.
class SimFtdiMpsse {
public:
    SimFtdiMpsse(std::size_t txBuffer, std::size_t rxBuffer, bool hasDriveZero, unsigned chipSelectPin);

    void insert(std::shared_ptr<SimSpiTarget> chip);
    void attachI2c(std::shared_ptr<SimByteBus> bus);
    ~SimFtdiMpsse();
    SimFtdiMpsse(SimFtdiMpsse &&) noexcept;
    // Bit mode as the USB request sets it; leaving MPSSE mode empties the buffers and makes
    // every pin an input.
    void setMode(bool mpsse);
    void purge();

    // False when the transmit buffer has no room for the packet: the USB side NAKs it.
    bool take(const uint8_t *data, std::size_t length);
    // Up to max answer bytes, oldest first.
    std::vector<uint8_t> answers(std::size_t max);
    std::size_t pendingAnswers() const { return rx_.size(); }
    // Commands wait in the transmit buffer.
    bool busy() const { return !tx_.empty(); }
    // Send immediate came and the answers before it are not all out yet.
    bool flushWanted() const { return flush_; }

    uint64_t nowNs() const { return nowNs_; }
    void advance(std::chrono::nanoseconds time) { nowNs_ += static_cast<uint64_t>(time.count()); }
    uint32_t clockHz() const;
    bool selected() const { return selected_; }
    const std::vector<std::string> &faults() const { return faults_; }

private:
    // Bytes the command at the head of the buffer takes, 0 when not all there yet.
    std::size_t commandLength() const;
    std::size_t answerLength() const;
    void process();
    // Carries out the part of a read the receive buffer has room for; false when none.
    bool splitRead();
    void execute(const std::vector<uint8_t> &command);
    void setLow(uint8_t levels, uint8_t outputs);
    void clockBytes(const std::vector<uint8_t> &command);
    void clockIdle(uint64_t clocks);
    void clockI2c(const std::vector<uint8_t> &command);
    bool lineLow(uint8_t pin) const;
    bool i2cWired() const;
    void updateI2c();
    void checkStartStop(bool scl, bool sda);
    bool sdaLine() const;
    bool readyToClock(const char *what);
    void sync();
    void fault(const std::string &what);

    std::size_t txBuffer_;
    std::size_t rxBuffer_;
    bool hasDriveZero_;
    uint8_t chipSelect_;
    std::shared_ptr<SimSpiTarget> chip_;
    std::shared_ptr<SimByteBus> i2cBus_;
    std::unique_ptr<SimBusSlave> i2c_;
    uint8_t driveZero_ = 0;
    bool mpsse_ = false;
    std::deque<uint8_t> tx_;
    std::deque<uint8_t> rx_;
    bool flush_ = false;
    uint8_t levels_ = 0;
    uint8_t outputs_ = 0;
    uint8_t highLevels_ = 0;
    uint16_t divisor_ = 0;
    bool divideBy5_ = true;
    bool threePhase_ = false;
    bool selected_ = false;
    uint64_t nowNs_ = 0;
    bool sclHigh_ = true;
    bool sdaHigh_ = true;
    std::optional<uint64_t> startAt_;
    uint64_t sclRoseAt_ = 0;
    uint64_t syncedNs_ = 0;
    std::vector<std::string> faults_;
};
