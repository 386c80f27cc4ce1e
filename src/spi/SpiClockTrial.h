#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SpiMaster;

// Finds the fastest SPI clock that reads what the slowest reads: long or thin wires corrupt
// fast reads long before they corrupt slow ones, and the chip cannot tell. The JEDEC ID, the
// first 256 bytes of the SFDP area and the first 4 KB of the memory are read at the slowest
// clock, then at each clock from the fastest down until all three read the same. Nothing is
// written. Throws SpiError when the adapter fails.
class SpiClockTrial {
public:
    struct Result {
        uint32_t hz;
        // The clock found, and which were passed over and why.
        std::string note;
    };

    // clocks: fastest first, the slowest last; setClock: puts the master on one of them.
    static Result run(SpiMaster &master, const std::vector<uint32_t> &clocks,
                      const std::function<void(uint32_t)> &setClock);
    // "60 MHz", "937.5 kHz".
    static std::string clockText(uint32_t hz);
};
