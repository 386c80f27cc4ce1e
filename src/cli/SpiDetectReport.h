#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

class SfdpTable;
class SpiFlashCandidates;
class SpiMaster;
struct SpiFlashType;

// What answers in the SPI socket, read only: the JEDEC ID and its maker, the part the chip
// table names for it (or every part it may be, and what tells them apart), its SFDP table (size, page, erase types), the status register and what
// protects it, and where the table and SFDP give the part different sizes, which one a run
// goes by, and how a chip over 16 MB is reached past it. 25xx EEPROMs have no ID: one is known by its write enable latch, and what reading
// shows of its address width and size (Spi25Shape).
class SpiDetectReport {
public:
    static void print(std::ostream &out, SpiMaster &master);

private:
    static std::string partsText(const SpiFlashCandidates &candidates);
    static void printSizeDisagreement(std::ostream &out, const SpiFlashType &entry, const SfdpTable &sfdp);
    static void printReach(std::ostream &out, const SpiFlashType *entry, const std::optional<SfdpTable> &sfdp,
                           const std::array<uint8_t, 3> &id);
};
