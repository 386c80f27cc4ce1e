#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// One SPI command as a chip sees it: chip select falls, out goes to the chip, readCount bytes
// come back (the master clocks FF out meanwhile), chip select rises. A program or erase starts
// at that rise; waitAfter is how long the master lets the chip work before the next command.
struct SpiCommand {
    std::vector<uint8_t> out;
    uint32_t readCount = 0;
    std::chrono::microseconds waitAfter{0};
};
