#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SimByteBus;

// The I2C stream of the WCH adapters as their far side runs it, on the simulated bus. Decoded
// from the published command set (the CH341A's interface library header, CH341DLL.H; WCH's
// Linux driver ch34x_mphsi_master_i2c.c for the CH347), not from what our encoder emits:
//   0xAA           opens a packet's I2C stream; the stream ends at 0x00 or the packet's end
//   0x74 / 0x75    START (or repeated START) / STOP
//   0x80 | n       n bytes out; n = 0: one byte, whose acknowledge is answered. A chip that
//                  answers every byte answers each of the n as well
//   0xC0 | n       n bytes in, each acknowledged; n = 0: one byte, not acknowledged
//   0x60 | m       settings: the speed code in the chip's speed bits
//   0x40 | n       wait n us;  0x50 | n  wait n ms (n <= 15)
// Misuse a real chip would not survive (a stream past its packet, too many answer bytes for one
// packet, a START or STOP while the target still drives SDA after an acknowledged read) is
// carried out as well as it can be and reported as a fault.
class SimWchI2c {
public:
    struct Chip {
        std::size_t packet;
        std::size_t maxCount;
        bool everyByteAnswered;
        // What an acknowledge answer reads, acknowledged and refused.
        uint8_t acknowledged;
        uint8_t refused;
        // The SCL rate in kHz of each speed code, by code; codes past the end are refused.
        std::vector<unsigned> rates;
        uint8_t speedMask;
        // A refused byte ends the packet's stream: nothing after it runs or answers.
        bool stopsAtRefusal;
    };
    // Device time passing, in picoseconds.
    using Elapse = std::function<void(uint64_t)>;
    using Fault = std::function<void(const std::string &)>;

    SimWchI2c(std::shared_ptr<SimByteBus> bus, Chip chip, Elapse elapse, Fault fault);

    // One packet, its stream command first; what it returns goes to answer.
    void run(const uint8_t *packet, std::size_t length, std::vector<uint8_t> &answer);

    unsigned kilohertz() const { return kilohertz_; }
    // The bus as the chip drove it: "S", "A0+" (a byte out, acknowledged), "A0-" (refused),
    // "r5A+" (a byte in, acknowledged by the chip), "r5A-", "P", "wait 5 us", "speed 400 kHz".
    const std::vector<std::string> &events() const { return events_; }
    void clearEvents() { events_.clear(); }

private:
    std::size_t runCommand(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer);
    std::size_t runOut(const uint8_t *packet, std::size_t at, std::size_t length, std::vector<uint8_t> &answer);
    void runIn(uint8_t command, std::vector<uint8_t> &answer);
    void runSet(uint8_t command);
    void busStep(const char *what);
    void clocks(unsigned count);

    std::shared_ptr<SimByteBus> bus_;
    Chip chip_;
    Elapse elapse_;
    Fault fault_;
    unsigned kilohertz_ = 100;
    bool targetDrivesSda_ = false;
    bool stopped_ = false;
    std::vector<std::string> events_;
};
