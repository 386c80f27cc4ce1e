#pragma once

#include "SpiAaiWriter.h"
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
    // Its AAI writer points into it.
    SpiFlash(const SpiFlash &) = delete;
    SpiFlash &operator=(const SpiFlash &) = delete;

    // 00 00 00 and FF FF FF throw "no chip answers on the SPI socket".
    static std::array<uint8_t, 3> readJedecId(SpiMaster &master);
    // Throws SpiError when the chip has no usable table; jedecId mends a known fault of it.
    static SfdpTable readSfdp(SpiMaster &master, const std::array<uint8_t, 3> &jedecId);

    const SpiFlashType &type() const { return type_; }
    SpiStatusRegister &status() { return status_; }

    void read(uint32_t address, uint8_t *data, uint32_t count);
    // count bytes (1 to a page) inside the page of address (the type's program unit); bits only
    // go from 1 to 0.
    void program(uint32_t address, const uint8_t *data, uint32_t count);
    // The most one program takes from address on: to the end of its page (an AAI part's run),
    // or as much as the adapter sends in one command after opcode and address.
    uint32_t programRun(uint32_t address) const;
    // Whether programPages() puts several programs into one exchange: on a master that paces on
    // the device, for a part programmed by plain write enable, program and status read.
    bool batchesPrograms() const;
    // count bytes from address on, in programRun()s: in batches where batchesPrograms(), else
    // one program() each.
    void programPages(uint32_t address, const uint8_t *data, uint32_t count);
    // One block of one of the type's erase commands (size), address a multiple of it.
    void erase(uint32_t address, uint32_t size);
    void eraseChip();

private:
    static std::array<uint8_t, 3> idOf(SpiMaster &master);
    std::string addressText(uint32_t value) const;
    std::vector<uint8_t> addressed(uint8_t opcode, uint32_t address) const;
    // Throws when count bytes at address do not fit one page (an AAI part's run).
    void checkProgramFits(uint32_t address, uint32_t count) const;
    SpiCommand programCommand(uint32_t address, const uint8_t *data, uint32_t count) const;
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
    SpiAaiWriter aai_;
    // What the chip's mode indicator read before the first command with an address.
    std::optional<bool> foundInFourByteMode_;
};
