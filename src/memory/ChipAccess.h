#pragma once

#include <cstdint>

// What the device engine asks of a chip on some adapter: its size, and reads and writes of runs
// of bytes no longer than the chip and adapter take in one go. A run of one byte is the
// classic byte-by-byte operation.
class ChipAccess {
public:
    virtual ~ChipAccess() = default;

    virtual uint32_t size() const = 0;
    // The longest run read() and write() take from address on (at least 1).
    virtual uint32_t readRun(uint32_t address) const = 0;
    virtual uint32_t writeRun(uint32_t address) const = 0;
    virtual void read(uint32_t address, uint8_t *data, uint32_t count) = 0;
    virtual void write(uint32_t address, const uint8_t *data, uint32_t count) = 0;
};
