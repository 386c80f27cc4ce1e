#pragma once

#include "SimBusTarget.h"

#include <array>
#include <cstdint>

// A real-time clock of the PCF8563 kind at 0x51: sixteen registers behind a register pointer.
// The first byte of a write sets the pointer; every byte after it lands in a register at once
// (no STOP needed), and the pointer runs on, from 0F back to 00. It shares the EEPROMs'
// address range, so whatever probes it must leave its registers alone.
class SimRtc : public SimBusTarget {
public:
    static constexpr uint8_t kAddress = 0x51;
    static constexpr std::size_t kRegisters = 16;

    SimRtc();

    const std::array<uint8_t, kRegisters> &registers() const { return registers_; }
    // How many register bytes were written over the bus.
    unsigned registerWrites() const { return registerWrites_; }

    void start() override;
    bool select(uint8_t control, uint64_t nowUs) override;
    bool receive(uint8_t value) override;
    uint8_t transmit() override;
    void stop(uint64_t) override {}

private:
    std::array<uint8_t, kRegisters> registers_;
    uint8_t pointer_ = 0;
    bool pointerTaken_ = false;
    unsigned registerWrites_ = 0;
};
