#pragma once

#include "SimChip.h"

#include <cstdint>
#include <memory>

// The two-wire bus seen a whole byte at a time, with the socket's chip on it: what a master's
// START, STOP and bytes do to the chip. Every master model (the line-level adapter, the
// message-level simulator, the stand-ins for other adapters' far sides) meets the chips here.
// Time is virtual, in microseconds, moved on by whoever drives the bus.
class SimByteBus {
public:
    // The socket; a null chip leaves it empty.
    SimChip *insertChip(std::unique_ptr<SimChip> chip);
    SimChip *chip() const { return chip_.get(); }

    // START, or a repeated START.
    void start();
    // A byte from the master; true when the target acknowledged it. The first byte after a
    // START is the control byte.
    bool write(uint8_t value);
    // A byte from the target selected for reading; FF (released line) when none is.
    uint8_t read();
    void stop();

    uint64_t nowUs() const { return nowUs_; }
    void setNowUs(uint64_t nowUs) { nowUs_ = nowUs; }
    void advance(uint64_t us) { nowUs_ += us; }

private:
    enum class State { Idle, Control, Receive, Transmit };

    std::unique_ptr<SimChip> chip_;
    State state_ = State::Idle;
    uint64_t nowUs_ = 0;
};
