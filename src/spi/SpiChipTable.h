#pragma once

#include "Spi25Type.h"
#include "SpiFlashType.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Common SPI memories by the name printed on them, each from its maker's datasheet: the chip
// list's flash and spi25 parts, the built-in list's until install() puts in the list the program
// read. A flash entry with size 0 names the part and its status register only: its geometry and
// times come from the chip's own SFDP table. 25xx EEPROMs have no ID and are only ever chosen by
// name.
class SpiChipTable {
public:
    static const std::vector<SpiFlashType> &flashes();
    static const std::vector<Spi25Type> &eeproms();
    // Once, before anything looks at the table: entries are handed out by address.
    static void install(std::vector<SpiFlashType> flashes, std::vector<Spi25Type> eeproms);

    // Ignoring case; nullptr when the table has no such part.
    static const SpiFlashType *flashByName(const std::string &name);
    static const SpiFlashType *flashById(const std::array<uint8_t, 3> &id);
    // By a name or alias as printed on the chip, its ordering suffix and all (Spi25PartName);
    // nullptr when it names no part, or more than one.
    static const Spi25Type *eepromByName(const std::string &name);
    // The parts a name could be that leaves out the letter that picks one; empty otherwise.
    static std::vector<std::string> eepromCandidates(const std::string &name);
    // Whether two flash names name one part, ignoring case.
    static bool sameName(const std::string &first, const std::string &second);
    // Every part's name, flashes first, comma-separated: for messages.
    static std::string partNames();
    // The maker a JEDEC manufacturer ID (the first ID byte) belongs to; empty when not known.
    static std::string makerOf(uint8_t manufacturer);
};
