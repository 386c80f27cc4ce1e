#pragma once

#include <chrono>
#include <cstdint>

// A chip on a simulated SPI bus, as an adapter model drives it: chip select, one byte each way
// per eight clocks (mode 0, most significant bit first), and the time that passes, so a program
// or erase is busy for as long as its datasheet says.
class SimSpiTarget {
public:
    virtual ~SimSpiTarget() = default;

    virtual void select() = 0;
    virtual uint8_t exchange(uint8_t mosi) = 0;
    // Chip select rises: a program or erase command takes effect here.
    virtual void deselect() = 0;
    virtual void elapse(std::chrono::nanoseconds time) = 0;
};
