#pragma once

#include <chrono>

// A part on a simulated Microwire socket, as an adapter model drives its pins: chip select
// (active high), a rising clock edge with DI's level, DO as it stands, and the time that passes,
// so a write cycle is busy for as long as its datasheet says. DO reads 1 where the part does not
// drive it: the adapter's pull-up.
class SimMicrowireTarget {
public:
    virtual ~SimMicrowireTarget() = default;

    virtual void setSelect(bool high) = 0;
    virtual void clockRise(bool dataIn) = 0;
    virtual bool dataOut() const = 0;
    virtual void elapse(std::chrono::nanoseconds time) = 0;
};
