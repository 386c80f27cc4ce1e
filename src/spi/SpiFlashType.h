#pragma once

#include "MemoryGeometry.h"
#include "SpiStatusRegister.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// One erase command of a flash: the opcode as sent (with addressBytes of address), the block it
// erases and how long that takes.
struct SpiEraseCommand {
    uint32_t size;
    uint8_t opcode;
    std::chrono::milliseconds typicalTime;
    std::chrono::milliseconds maxTime;
};

// A stretch of a non-uniform flash (its SFDP sector map) and the erase commands valid there.
struct SpiEraseRegion {
    uint32_t start;
    uint32_t size;
    std::vector<SpiEraseCommand> eraseCommands; // smallest first
};

// A SPI NOR flash as the protocol needs it, from a table entry or from its SFDP table.
struct SpiFlashType {
    std::string name;
    std::array<uint8_t, 3> jedecId{};
    uint32_t size = 0;
    uint32_t pageSize = 256;
    // 3, or 4 for a chip above 16 MB (with the 4-byte address opcodes 0x13, 0x12, 0x21 ...) or
    // one that only takes 4-byte addresses.
    uint8_t addressBytes = 3;
    // A chip above 16 MB without 4-byte address opcodes: every command with an address runs in
    // its 4-byte address mode, entered just before (06h B7h) and left just after (06h E9h 04h),
    // so the chip is left in the mode it was found in.
    bool fourByteMode = false;
    // Where such a chip says it is in that mode: a register's read opcode and its bit (W25Q256:
    // 15h, 01h). A chip found in it is left in it. Opcode 0 where the datasheet gives none: the
    // chip is taken to be in its power-up 3-byte mode.
    struct ModeIndicator {
        uint8_t opcode = 0;
        uint8_t mask = 0;
    } modeIndicator;
    uint8_t readOpcode = 0x03;
    uint8_t programOpcode = 0x02;
    std::chrono::microseconds pageTypicalTime{0};
    std::chrono::microseconds pageMaxTime{0};
    std::vector<SpiEraseCommand> eraseCommands; // smallest first; on a non-uniform chip those valid everywhere
    // Empty on a uniform chip; else the whole chip in address order.
    std::vector<SpiEraseRegion> eraseRegions;
    std::chrono::milliseconds chipEraseTypicalTime{0};
    std::chrono::milliseconds chipEraseMaxTime{0};
    // The BP bits, cleared to unprotect. Without a datasheet: BP0-BP2 and bit 5 (BP3 on some
    // makers' parts, TB on others: clearing it is harmless), never bit 6 (Macronix's
    // non-volatile QE on some parts). The write time is generous where no datasheet says.
    SpiStatusRegister::Layout status{0x3C, 0x80,
                                     {"WIP", "WEL", "BP0", "BP1", "BP2", "TB/BP3", "bit 6", "SRWD"},
                                     std::chrono::milliseconds(100)};
    // Bytes of an SST26 Block Protection Register (RBPR 72h); 0 for a chip without one.
    uint32_t blockProtectionBytes = 0;
    // SST's AAI word programming (ADh): pageSize is then 1, the byte program (02h).
    bool aai = false;
    // Not empty: the chip is read, never changed, and this says why.
    std::string changesRefused;
    // The part serves an SFDP table (5Ah); the older ones do not.
    bool sfdp = true;
    // The chip list's: the datasheet its figures are from, and where the entry was read.
    std::string datasheet;
    std::string source;

    MemoryGeometry geometry() const;
    // The most one program takes: a page, or for an AAI part a run of words planned as one.
    uint32_t programUnit() const;
    // The erase command of that size for a block at address, or nullptr where there is none.
    const SpiEraseCommand *eraseAt(uint32_t address, uint32_t size) const;
    std::string jedecIdText() const;
    // How commands reach past 16 MB, for reports ("past 16 MB in its 4-byte address mode ...");
    // empty for a part reached with 3 address bytes.
    std::string reachText() const;
};
