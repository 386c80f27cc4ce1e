#pragma once

#include "SimBusTarget.h"
#include "SimChip.h"

#include <cstdint>
#include <memory>
#include <vector>

// The two-wire bus seen a whole byte at a time, with the socket's chip and any other devices on
// it: what a master's START, STOP and bytes do to them. Every master model (the line-level
// adapter, the message-level simulator, the stand-ins for other adapters' far sides) meets the
// chips here. Time is virtual, in microseconds, moved on by whoever drives the bus.
class SimByteBus {
public:
    // The socket; a null chip leaves it empty.
    SimChip *insertChip(std::unique_ptr<SimChip> chip);
    SimChip *chip() const { return chip_.get(); }
    // Another device on the same wires (a second chip, a clock chip), there for good.
    template <class Target>
    Target *attach(std::unique_ptr<Target> target)
    {
        Target *attached = target.get();
        others_.push_back(std::move(target));
        return attached;
    }
    // Whether anything at all hangs on the bus.
    bool occupied() const { return chip_ || !others_.empty(); }

    // START, or a repeated START.
    void start();
    // A byte from the master; true when a target acknowledged it. The first byte after a
    // START is the control byte.
    bool write(uint8_t value);
    // A byte from the targets selected for reading; FF (released line) when none is.
    uint8_t read();
    void stop();

    uint64_t nowUs() const { return nowUs_; }
    void setNowUs(uint64_t nowUs) { nowUs_ = nowUs; }
    void advance(uint64_t us) { nowUs_ += us; }

private:
    enum class State { Idle, Control, Receive, Transmit };

    std::vector<SimBusTarget *> targets() const;

    std::unique_ptr<SimChip> chip_;
    std::vector<std::unique_ptr<SimBusTarget>> others_;
    std::vector<SimBusTarget *> selected_;
    State state_ = State::Idle;
    uint64_t nowUs_ = 0;
};
