#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// How a memory takes changes, whatever bus it sits on: a change is planned from this alone.
struct EraseType {
    uint32_t size;                     // bytes; a block starts at a multiple of its size
    std::chrono::milliseconds maxTime; // the datasheet's longest
};

// A stretch of a chip whose erase blocks differ by address, and the erase types valid there.
struct EraseRegion {
    uint32_t start;
    uint32_t size;
    std::vector<EraseType> eraseTypes; // smallest first
};

struct MemoryGeometry {
    uint32_t size = 0;
    // One program never crosses a page boundary; more bytes wrap inside the page.
    uint32_t pageSize = 1;
    // The datasheet's longest for programming one page (an EEPROM's write cycle).
    std::chrono::microseconds pageTime{0};
    // Smallest first. None: programming replaces bytes (EEPROMs). Some: programming only clears
    // bits, and a byte that needs a 0 turned to 1 needs its block erased first (NOR flash).
    std::vector<EraseType> eraseTypes;
    // Empty on a uniform chip. Else the whole chip in address order, each stretch planned with
    // its own erase types (eraseTypes then holds those valid everywhere).
    std::vector<EraseRegion> regions;
    // The datasheet's longest for erasing the whole chip; zero when it has no such command.
    std::chrono::milliseconds chipEraseTime{0};
    // The datasheet's longest for setting every page to one page's bytes in one command (a
    // 93Cxx's WRAL); zero when it has none.
    std::chrono::milliseconds chipFillTime{0};

    bool needsErase() const { return !eraseTypes.empty(); }
};
