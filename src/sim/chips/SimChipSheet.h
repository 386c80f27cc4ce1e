#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A chip as its maker's datasheet describes it, for the chip models. Written from the
// datasheets on its own, never from the program's type table: a round trip then meets the chip
// as it is, and a wrong entry in the program's table shows as a failed test.
//
// The low three bits of the 7-bit bus address (0x50-0x57) are, per chip, either a block bit
// (the high bits of the memory address), a chip-select bit compared with an address pin, or
// ignored (pins not connected, as on Microchip's B parts).
struct SimChipSheet {
    const char *name;
    uint32_t size;           // bytes
    uint16_t pageSize;       // bytes a write may carry; more roll over inside the page
    uint8_t addressBytes;    // word-address bytes after the control byte
    uint8_t blockBits;       // which of the address bits 0-2 select the block, lowest first
    uint8_t pinBits;         // which are compared with the address pins
    bool readStaysInBlock;   // a sequential read rolls over at the end of its block, not of the chip
    std::chrono::microseconds writeCycle; // the longest the datasheet gives; 0: ready at once

    uint32_t blockSize() const;
    // Whether the low bits of a bus address select this chip with its pins strapped so; the block
    // they select goes to block.
    bool decodes(uint8_t lowBits, uint8_t pins, uint32_t &block) const;

    static const std::vector<SimChipSheet> &all();
    // By the name on the chip, ignoring case; throws std::invalid_argument for a chip not modelled.
    static const SimChipSheet &byName(const std::string &name);
};
