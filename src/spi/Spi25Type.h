#pragma once

#include "MemoryGeometry.h"
#include "SpiStatusRegister.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A 25xx SPI EEPROM as its datasheet gives it: no ID, chosen by name.
struct Spi25Type {
    std::string name;
    // The same part under other names (25AA256 for the 25LC256, its wider supply range).
    std::vector<std::string> aliases;
    uint32_t size = 0;
    // A write stays inside its page; more bytes wrap to the page's start.
    uint32_t pageSize = 16;
    uint8_t addressBytes = 2;
    // 4 Kbit parts with one address byte: A8 is bit 3 of the READ and WRITE instructions.
    bool a8InInstruction = false;
    // BP0 and BP1 protect a quarter, a half or all of the array; WPEN or SRWD (bit 7) locks the
    // register while /WP is low on parts that have it; bits 4-6 are not used. The write time is
    // the write cycle.
    SpiStatusRegister::Layout status{0x0C, 0x80,
                                     {"WIP", "WEL", "BP0", "BP1", "", "", "", "WPEN"},
                                     std::chrono::milliseconds(5)};
    // The chip list's: the datasheet its figures are from, and where the entry was read.
    std::string datasheet;
    std::string source;

    std::chrono::milliseconds writeCycle() const { return status.writeMaxTime; }
    // Its name, then its aliases.
    std::vector<std::string> names() const;
    // Whether one of its names is that name, ignoring case.
    bool isNamed(const std::string &other) const;
    MemoryGeometry geometry() const;
};
