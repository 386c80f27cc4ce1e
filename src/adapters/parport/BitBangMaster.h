#pragma once

#include "I2cMaster.h"

#include <cstdint>

// Whole messages over the bit-banged bus of the parallel port (or its simulator), built from
// the line driver's conditions and bytes, with the master's acknowledge that sequential reads
// need. Time is the bus's own: its line changes times the 5 us each is held at least, so a
// write cycle is waited out in bus time whatever the machine's speed.
class BitBangMaster : public I2cMaster {
public:
    void transfer(I2cMessage *messages, std::size_t count) override;
    std::string name() const override { return "the parallel port's two-wire bus"; }
    std::chrono::microseconds elapsed() const override;
    // An acknowledge poll on this bus takes bus time itself; nothing needs adding between.
    void pause(std::chrono::microseconds) override {}

    // Line changes made so far.
    uint64_t lineChanges() const { return lineChanges_; }

private:
    // Sends a byte and clocks its acknowledge; true when the target acknowledged.
    bool send(uint8_t value);
    uint8_t receive(bool acknowledge);
    void stop();

    uint64_t lineChanges_ = 0;
};
