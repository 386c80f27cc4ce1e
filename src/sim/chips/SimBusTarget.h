#pragma once

#include <cstdint>

// A device on the simulated two-wire bus, seen a byte at a time. Several may answer to the same
// control byte: the bus ANDs their open-drain outputs, so one acknowledge is enough and read
// bytes combine.
class SimBusTarget {
public:
    virtual ~SimBusTarget() = default;

    // START or repeated START: whatever the device was told since the last one is void.
    virtual void start() = 0;
    // The control byte; true when the device acknowledges (and is then the one talked to).
    virtual bool select(uint8_t control, uint64_t nowUs) = 0;
    // A byte written to the selected device; true when it acknowledges.
    virtual bool receive(uint8_t value) = 0;
    // The next byte the selected device sends.
    virtual uint8_t transmit() = 0;
    virtual void stop(uint64_t nowUs) = 0;
};
