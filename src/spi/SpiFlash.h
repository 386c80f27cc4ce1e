#pragma once

#include "SpiFlashType.h"
#include "SpiStatusRegister.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SfdpTable;
class SpiError;
class SpiMaster;

// The SPI NOR flash protocol over any SPI master: JEDEC ID, SFDP, read, page program and
// erases, each change one run with its status poll (SpiStatusRegister).
class SpiFlash {
public:
    SpiFlash(SpiMaster &master, SpiFlashType type);

    // 00 00 00 and FF FF FF throw "no chip answers on the SPI socket".
    static std::array<uint8_t, 3> readJedecId(SpiMaster &master);
    // Throws SpiError when the chip has no usable table; jedecId mends a known fault of it.
    static SfdpTable readSfdp(SpiMaster &master, const std::array<uint8_t, 3> &jedecId);

    const SpiFlashType &type() const { return type_; }
    SpiStatusRegister &status() { return status_; }

    void read(uint32_t address, uint8_t *data, uint32_t count);
    // count bytes (1 to a page) inside the page of address; bits only go from 1 to 0.
    void program(uint32_t address, const uint8_t *data, uint32_t count);
    // One block of one of the type's erase commands (size), address a multiple of it.
    void erase(uint32_t address, uint32_t size);
    void eraseChip();

private:
    std::string addressText(uint32_t value) const;
    std::vector<uint8_t> addressed(uint8_t opcode, uint32_t address) const;
    // A change with an address, in the chip's 4-byte address mode where its type needs it.
    void addressedChange(SpiCommand command, std::chrono::microseconds typical, std::chrono::microseconds max,
                         const std::string &what);
    // After a failure in the 4-byte address mode: leaves it where the chip lets it, then throws
    // error, saying when the chip may be left in it.
    [[noreturn]] void throwLeaving(const SpiError &error);
    // Whether commands with an address go between entering and leaving the 4-byte address mode:
    // not for a chip found already in it, which is left as it was found.
    bool entersFourByteMode();
    static std::vector<SpiCommand> enterFourByteMode();
    static std::vector<SpiCommand> leaveFourByteMode();

    SpiMaster &master_;
    SpiFlashType type_;
    SpiStatusRegister status_;
    // What the chip's mode indicator read before the first command with an address.
    std::optional<bool> foundInFourByteMode_;
};
