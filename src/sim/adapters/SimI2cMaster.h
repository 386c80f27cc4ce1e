#pragma once

#include "I2cMaster.h"

#include <memory>

class SimByteBus;

// A message-level master on the simulated bus: whole messages go to the chip models without
// the line-level detour, so sizes and page logic can be tried quickly. Time is the bus's
// virtual time at 100 kHz: 10 us a clock, 90 us a byte with its acknowledge.
class SimI2cMaster : public I2cMaster {
public:
    static constexpr uint64_t kClockUs = 10;

    explicit SimI2cMaster(std::shared_ptr<SimByteBus> bus);

    void transfer(I2cMessage *messages, std::size_t count) override;
    std::string name() const override { return "simulated message-level bus"; }
    std::chrono::microseconds elapsed() const override;
    void pause(std::chrono::microseconds time) override;

    // How many transfers have run, for tests that count transactions.
    unsigned transfers() const { return transfers_; }
    // Off: an adapter that cannot send a repeated START and ends every message with a STOP.
    void setRepeatedStart(bool on) { repeatedStart_ = on; }
    // The adapter fails after this many more bytes on the wire, in the middle of a transfer: it
    // ends that one with a STOP, as a controller aborting a transfer does (a chip then keeps
    // the part of a page it took), and fails it and every later one.
    void failAfter(unsigned bytes) { bytesLeft_ = bytes; }

private:
    bool send(uint8_t value);
    void countByte();

    std::shared_ptr<SimByteBus> bus_;
    unsigned transfers_ = 0;
    bool repeatedStart_ = true;
    unsigned bytesLeft_ = ~0u;
};
