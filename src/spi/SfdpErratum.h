#pragma once

#include <array>
#include <cstdint>

// What one chip's SFDP table gets wrong or leaves out, known by its JEDEC ID, each entry from
// the maker's datasheet or a published fix for the table, named in the entry.
struct SfdpErratum {
    std::array<uint8_t, 3> jedecId;
    const char *parts;
    const char *source;
    // The table says 3-byte addresses only, but the part takes the 4-byte address opcodes
    // (13h read, 12h program, 21h/5Ch/DCh erases).
    bool takesFourByteOpcodes = false;
    // Above 16 MB without a 4-byte address instruction table: the part has the 4-byte opcodes
    // (13h, 12h, and 21h/DCh for its 4 KB and 64 KB erases), not the 4-byte address mode.
    bool fourByteOpcodesOnly = false;
    // Stacked dies: the chip erase (C7h) is not carried out; each die has its own erase.
    bool noChipErase = false;
    // The 4 KB erase reaches only the 4 KB parameter sectors at one end of the chip (none on a
    // part of uniform 256 KB sectors); elsewhere it is not carried out. The uniform erase serves.
    bool fourKbInParameterSectorsOnly = false;

    // The entry for that ID, or nullptr.
    static const SfdpErratum *find(const std::array<uint8_t, 3> &jedecId);
};
