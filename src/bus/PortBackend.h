#pragma once

#include <cstdint>

// What TPORT forwards every register access to: real hardware or the simulator.
class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual uint8_t read(uint16_t address) = 0;
    virtual void write(uint16_t address, uint8_t value) = 0;
};
