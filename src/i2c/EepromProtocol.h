#pragma once

#include "EepromType.h"
#include "I2cMessage.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

class I2cMaster;

// A serial EEPROM's protocol over any I2C master, written once for every adapter: how a type is
// addressed (bus address with block bits, one or two word-address bytes), random and
// sequential reads, byte and page writes, and acknowledge polling for the end of a write cycle.
// Addresses are the chip's byte addresses, 0 to size - 1.
class EepromProtocol {
public:
    EepromProtocol(I2cMaster &master, const EepromType &type);

    // One word address, then count bytes with the master's acknowledge after each but the last;
    // split where a block ends or the master's longest read is reached.
    void read(uint32_t address, uint8_t *data, std::size_t count);
    // count bytes from address on, inside one page, then waits for the write cycle to end.
    // Throws NoAcknowledge when the chip refuses or is still busy at the deadline.
    void write(uint32_t address, const uint8_t *data, std::size_t count);
    // Polls the chip that holds address until it acknowledges; any failure counts as busy until
    // the deadline (longer than any datasheet's write cycle, counted from the end of the write,
    // waited ago), then the last one is thrown.
    void waitUntilReady(uint32_t address, std::chrono::microseconds waited = std::chrono::microseconds(0));
    // Whether a chip acknowledges the bus address of address (one poll, nothing written).
    bool answers(uint32_t address);

    // The deadline for a write cycle: four times the datasheet's, and no less than 20 ms.
    std::chrono::microseconds pollDeadline() const;
    static constexpr std::chrono::microseconds kPollInterval{200};

    const EepromType &type() const { return type_; }

private:
    // The bytes of the word address, high byte first.
    std::size_t wordAddress(uint32_t address, uint8_t *bytes) const;
    void poll(uint32_t address);
    void transferWhenReady(I2cMessage *messages, std::size_t count);
    void whenReady(const std::function<void()> &attempt);

    I2cMaster &master_;
    const EepromType &type_;
};
