#pragma once

#include "MemoryGeometry.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A 93Cxx Microwire EEPROM in one organisation, with the slowest of the makers' figures for its
// size (Microchip 93AA/93LC/93C46A/B/C-86, Atmel AT93C46-86, ST M93C46-86), so any maker's part
// is driven within its datasheet. Its memory is words of 8 or 16 bits; a 16-bit word's bits
// leave DO high byte first, and that is the order of its bytes here.
struct Microwire93Type {
    std::string name; // "93C66"
    uint32_t size = 0;
    unsigned wordBits = 8;
    // Clocked after the opcode, the top one "don't care" on 93C56 and 93C76.
    unsigned addressBits = 7;
    // WRITE and ERASE: Atmel AT93C46-86 tWP 10 ms max (Microchip TWC 6 ms, ST tW 5 ms).
    std::chrono::microseconds writeCycle{10'000};
    // ERAL: the same 10 ms (Microchip TEC 6 ms).
    std::chrono::microseconds eraseAllCycle{10'000};
    // WRAL, which erases every word first: Microchip TWL 15 ms (Atmel gives it tWP's 10 ms).
    std::chrono::microseconds writeAllCycle{15'000};
    // ERAL and WRAL: Atmel's AT93C46-86 take them only at 4.5 V to 5.5 V, and Microchip gives
    // TEC and TWL for that range alone; below it a change goes word by word.
    unsigned bulkMinMillivolts = 4500;

    unsigned wordBytes() const { return wordBits / 8; }
    uint32_t words() const { return size / wordBytes(); }
    // "93C66 (x16)"
    std::string title() const;
    // Programming a word replaces it (a WRITE erases its word first); ERAL erases the whole
    // chip and WRAL fills it with one word when the supply allows them.
    MemoryGeometry geometry(bool bulkAllowed) const;

    // By a name as makers print it, with the organisation from the name (Microchip's A parts
    // are x8, B parts x16, "-x8"/"-x16" after any name) or from orgBits (the ORG pin: 8 or 16,
    // 0 when not stated). Throws std::invalid_argument saying what is missing.
    static Microwire93Type byName(const std::string &name, unsigned orgBits = 0);
    // Whether the name is a 93Cxx's, whatever its organisation.
    static bool isPartName(const std::string &name);
    // Every size in both organisations: "93C46-x8", "93C46-x16", ...
    static std::vector<std::string> names();
    // The parts that take this many address bits: "93C56 or 93C66 (x8)"; empty when none does.
    static std::string takingAddressBits(unsigned bits);
};
