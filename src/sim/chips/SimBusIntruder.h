#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Another master on the chip's bus, as the processor of the board the chip sits on: while the
// adapter reads, it writes the chip now and then. Once every `every` bytes the chip sends, one
// byte of its memory takes a new value, the same ones each run for the same seed.
class SimBusIntruder {
public:
    SimBusIntruder() = default; // nobody else on the bus
    SimBusIntruder(uint64_t every, uint32_t seed);

    bool present() const { return every_ > 0; }
    // Called for each byte the chip sends.
    void byteSent(std::vector<uint8_t> &memory);
    // "another master writing 1 byte every 1000 bytes read (seed 1)"; empty when absent.
    std::string text() const;

private:
    uint64_t every_ = 0;
    uint32_t seed_ = 0;
    uint64_t sent_ = 0;
    std::mt19937 generator_;
};
