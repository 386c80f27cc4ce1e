#pragma once

#include "SfdpTable.h"
#include "SpiFlashType.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SpiFlashCandidates;
class SpiMaster;

// What answers in the SPI socket and how to drive it: its JEDEC ID, its SFDP table and the chip
// table's entry for it. The table's entry wins where it gives the datasheet's figures; SFDP
// describes any other flash.
class SpiFlashIdentity {
public:
    // Describes a flash by its SFDP table, whatever the chip table says of its ID; one without
    // SFDP by the chip table, where that knows its geometry.
    static constexpr const char *kSfdpOnly = "spi-flash";

    // named: a part of the chip table, kSfdpOnly, or empty to go by the JEDEC ID. Throws
    // SpiError for an empty socket, a chip that is not the part named, and a flash that neither
    // the table nor an SFDP table describes.
    static SpiFlashIdentity identify(SpiMaster &master, const std::string &named = {});

    const std::array<uint8_t, 3> &jedecId() const { return jedecId_; }
    // "EF 40 16 (Winbond)".
    std::string jedecIdText() const;
    const std::optional<SfdpTable> &sfdp() const { return sfdp_; }
    // Why the chip has no usable SFDP table; empty when it has one.
    const std::string &sfdpProblem() const { return sfdpProblem_; }
    const SpiFlashType &type() const { return type_; }
    // Not empty when the chip was driven as the part named although its ID is another's, or
    // when several parts answer its ID: which, in short.
    const std::string &note() const { return note_; }
    // Where several parts answer the chip's ID: the ID, the parts, what a change would do
    // differently on each or that they agree; empty otherwise.
    const std::string &parts() const { return parts_; }
    // For detect, one fact a line: the ID and the part, its geometry as driven, its SFDP table.
    std::vector<std::string> describe() const;

private:
    void chooseType(const std::string &named);
    SpiFlashType namedEntry(const std::string &named, const SpiFlashCandidates &candidates);
    SpiFlashType candidateEntry(const SpiFlashCandidates &candidates);

    std::array<uint8_t, 3> jedecId_{};
    std::optional<SfdpTable> sfdp_;
    std::string sfdpProblem_;
    SpiFlashType type_;
    std::string note_;
    std::string parts_;
};
