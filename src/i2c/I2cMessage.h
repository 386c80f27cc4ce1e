#pragma once

#include <cstddef>
#include <cstdint>

// One part of a combined transfer: the target's 7-bit address, the direction, and the bytes to
// send or the room for the bytes to receive. The caller owns the buffer.
struct I2cMessage {
    uint16_t address;
    bool read;
    uint8_t *data;
    std::size_t length;
};
