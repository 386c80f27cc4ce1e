#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A SPI NOR flash as its datasheet describes it, for the flash model. Written from the
// datasheets and JESD216 on their own, never from the program's chip table, so a round trip
// meets the chip as it is. Busy times are the datasheet's typical ones.
struct SimSpiFlashSheet {
    struct Erase {
        uint8_t opcode;
        uint32_t size;
        std::chrono::microseconds time;
        std::chrono::microseconds maxTime;
        // The same erase with four address bytes (21h, 5Ch, DCh) where the part has one; 0 for none.
        uint8_t fourByteOpcode = 0;
    };

    std::string name;
    std::array<uint8_t, 3> jedecId{};
    uint32_t size = 0;
    uint32_t pageSize = 256;
    // Address bytes after the classic opcodes; a part above 16 MB may also take the 4-byte
    // address opcodes (13h read, 12h program, the erases' fourByteOpcode) with four.
    uint8_t addressBytes = 3;
    bool fourByteOpcodes = false;
    std::vector<Erase> erases;
    std::chrono::microseconds programTime{0};
    std::chrono::microseconds programMaxTime{0};
    std::chrono::microseconds chipEraseTime{0};
    std::chrono::microseconds chipEraseMaxTime{0};
    std::chrono::microseconds statusWriteTime{0};
    // The status register bits WRSR writes (bits 2-7) and how many BP bits there are (2 or 3);
    // bit 5 is TB (lower blocks protected) where tbBit is set.
    uint8_t statusWritable = 0xFC;
    unsigned bpBits = 3;
    bool tbBit = true;
    // Atmel's sector protection: bits 3-2 (SWP) report it, 11 at power-up; a status write with
    // bits 5-2 all 1 protects every sector, all 0 unprotects every one, anything else leaves
    // them; bit 4 reads the /WP pin (1 high), bit 7 (SPRL) locks it all while /WP is low.
    bool globalProtect = false;
    bool hasSfdp = true;
    // The 4-byte address mode: B7h enters it (after WREN where enterNeedsWel), E9h leaves it;
    // in it the classic opcodes take four address bytes. It starts off at power-up (see
    // SimSpiFlash::setFourByteMode for a part that does not).
    bool addressMode = false;
    bool enterNeedsWel = false;
    // SST's AAI word programming: ADh with an address and two bytes starts it, ADh with two
    // bytes goes on, WRDI ends it; pageSize is 1 (02h programs one byte).
    bool aai = false;
    // What arms WRSR: WREN, or EWSR (50h) just before it and nothing else.
    uint8_t statusWriteEnable = 0x06;
    // The status register's writable bits at power-up (SST's BP bits come up set).
    uint8_t powerUpStatus = 0;
    // SST26: the blocks of its Block Protection Register in address order, which are also what
    // D8h erases where it lands. The eight 8 KB blocks have a write lock (even bit) and a read
    // lock (odd bit) in the register's top 16 bits, every other block a write lock, the lowest
    // first from bit 0. RBPR 72h reads it most significant byte first, WBPR 42h writes it,
    // ULBPR 98h clears it; at power-up every write lock is set.
    struct Block {
        uint32_t start;
        uint32_t size;
    };
    std::vector<Block> protectionBlocks;
    // BUSY read in bit 7 as well as bit 0 (SST26).
    bool busyInBit7 = false;
    // The register read that shows the mode (opcode, and the bit set in it), where the part has one.
    uint8_t modeRegisterOpcode = 0;
    uint8_t modeRegisterBit = 0;
    // A table read from a real chip, served instead of the one built from the figures.
    std::vector<uint8_t> sfdpDump;

    // The SFDP space the chip serves (JESD216B layout: header, one parameter header, a 16-DWORD
    // Basic Flash Parameter Table), built from the figures above; empty without SFDP.
    std::vector<uint8_t> sfdp() const;

    // Bytes of the Block Protection Register; 0 without one.
    uint32_t protectionBytes() const;

    static const std::vector<SimSpiFlashSheet> &all();
    // By the name on the chip, ignoring case; throws std::invalid_argument for a chip not modelled.
    static const SimSpiFlashSheet &byName(const std::string &name);
};
