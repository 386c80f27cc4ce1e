#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <vector>

// One Microwire command inside its own chip select (active high): the bits to DI, start bit
// first, each taken by the part on a rising clock edge. DO is sampled before each rising edge
// from bit readFrom on (none by default), so a sample holds what the part put out after the edge before it (a
// READ's dummy 0 is the sample after its last address bit). A programming command then has
// chip select dropped, which starts the write cycle, and raised again: the part shows busy (0)
// or ready (1) on DO, and the master waits no longer than writeCycle for ready.
struct MicrowireCommand {
    std::vector<bool> bits;
    std::size_t readFrom = std::numeric_limits<std::size_t>::max();
    std::chrono::microseconds writeCycle{0};

    std::size_t readCount() const { return bits.size() > readFrom ? bits.size() - readFrom : 0; }
};

struct MicrowireAnswer {
    std::vector<bool> samples;
    // A programming command: whether DO showed ready within its write cycle.
    bool ready = true;
};
