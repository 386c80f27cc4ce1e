#pragma once

#include "I2cMessage.h"

#include <chrono>
#include <cstddef>
#include <string>

// A two-wire bus master that carries whole messages, one class per adapter kind.
class I2cMaster {
public:
    virtual ~I2cMaster() = default;

    // START, the messages with a repeated START before each one after the first, and one STOP
    // at the end, also when a message fails. A read acknowledges every byte but its last.
    // Throws NoAcknowledge when the target refuses its address or a written byte, and
    // I2cError when the adapter fails.
    virtual void transfer(I2cMessage *messages, std::size_t count) = 0;

    // A write, then a wait of cycle for the target's write cycle and one poll (an address and
    // nothing read), where the adapter can wait on its side of the bus: one exchange then.
    // answered: the poll was acknowledged; waited: how much of the cycle has passed already.
    // The default only writes and leaves the waiting to the caller. Throws as transfer does
    // when the write itself is refused.
    struct WriteThenPoll {
        bool answered;
        std::chrono::microseconds waited;
    };
    virtual WriteThenPoll writeThenPoll(I2cMessage &write, std::chrono::microseconds cycle, I2cMessage &poll);

    // Says which adapter this is, for messages: "/dev/i2c-1 (CP2112 SMBus Bridge)".
    virtual std::string name() const = 0;

    // The longest message the adapter carries; longer transfers are split by the caller.
    virtual std::size_t maxReadLength() const;
    virtual std::size_t maxWriteLength() const;

    // Time as this bus counts it; write-cycle deadlines are measured in it. Real time here.
    virtual std::chrono::microseconds elapsed() const;
    // Lets time pass, between acknowledge polls or for a write cycle that cannot be polled.
    virtual void pause(std::chrono::microseconds time);
};
