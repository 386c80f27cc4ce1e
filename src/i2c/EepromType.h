#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class ChipListLine;

enum class EepromFamily { C24, Sda };

// One serial EEPROM type: its size, how the bus reaches each byte and how it takes writes.
// A bus address (0x50 and up) reaches one block of 256 bytes (one word-address byte) or of
// 64 KB (two); the block number travels in the bus address from bit blockShift up: bit 0 for
// most of the 24C family, bit 1 for the SDA family, bit 2 for the 24xx1025 (0x50 and 0x54).
struct EepromType {
    std::string name;       // "24C16"
    std::vector<std::string> aliases; // the names it is sold under that take the same addressing and page
    EepromFamily family;
    uint32_t size;          // bytes
    uint16_t pageSize;      // bytes one write may carry; more roll over inside the page
    uint8_t addressBytes;   // word-address bytes after the control byte: 1 or 2
    std::chrono::microseconds writeCycle; // the datasheet's longest; 0: ready at once
    uint8_t blockShift;     // the bus-address bit of the lowest block bit
    // The chip list's: the datasheets its figures are from, and where the entry was read.
    std::string datasheet;
    std::string source;

    static constexpr uint8_t kBaseAddress = 0x50;

    uint32_t blockSize() const { return addressBytes == 1 ? 0x100u : 0x10000u; }
    uint32_t blocks() const { return size > blockSize() ? size / blockSize() : 1u; }
    // The 7-bit address of the block that holds the byte at address.
    uint8_t busAddress(uint32_t address) const;
    // The address within that block.
    uint32_t wordAddress(uint32_t address) const { return address % blockSize(); }
    // The block's control byte for writing, as it goes over the wire.
    uint8_t controlByte(uint32_t address) const { return static_cast<uint8_t>(busAddress(address) << 1); }
    bool pageWrites() const { return family == EepromFamily::C24; }
};

// Every type the program serves, smallest first within each family: the chip list's i2c parts,
// the built-in list's until install() puts in the list the program read.
class EepromTypes {
public:
    static constexpr const char *kKind = "i2c";

    static const std::vector<EepromType> &all();
    // Once, before anything looks at the types: they are handed out by address.
    static void install(std::vector<EepromType> types);
    // An i2c line of the chip list, every field checked.
    static EepromType parse(ChipListLine &line);
    // By name or alias, ignoring case; nullptr when none has it.
    static const EepromType *find(const std::string &name);
    // As find, but throws std::invalid_argument naming the unknown type.
    static const EepromType &byName(const std::string &name);
};
