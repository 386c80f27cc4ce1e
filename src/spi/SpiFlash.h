#pragma once

#include "SpiCommand.h"
#include "SpiFlashType.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class SfdpTable;
class SpiMaster;

// The SPI NOR flash protocol over any SPI master: JEDEC ID, SFDP, read, page program and
// erases. A program or erase goes to the master as one run (write enable, the command, a wait
// of the typical time, a status read) and is then polled with the datasheet's maximum as the
// deadline. The deadline counts the time the chip was given (waits and clocks on the wire), so
// it never fires early whatever the host's speed. No failure leaves the write enable latch set.
class SpiFlash {
public:
    static constexpr uint8_t kWip = 0x01, kWel = 0x02, kSrwd = 0x80;

    SpiFlash(SpiMaster &master, SpiFlashType type);

    // 00 00 00 and FF FF FF throw "no chip answers on the SPI socket".
    static std::array<uint8_t, 3> readJedecId(SpiMaster &master);
    // Throws SpiError when the chip has no usable table.
    static SfdpTable readSfdp(SpiMaster &master);

    const SpiFlashType &type() const { return type_; }

    void read(uint32_t address, uint8_t *data, uint32_t count);
    // count bytes (1 to a page) inside the page of address; bits only go from 1 to 0.
    void program(uint32_t address, const uint8_t *data, uint32_t count);
    // One block of one of the type's erase commands (size), address a multiple of it.
    void erase(uint32_t address, uint32_t size);
    void eraseChip();

    uint8_t readStatus();
    // Writes the status register and checks it took the protection bits; throws when SRWD with
    // /WP low (or anything else) keeps the old value.
    void writeStatus(uint8_t value);
    // Empty when no block is protected; else what protects the chip and the remedy.
    std::string protectionText(uint8_t status) const;
    // "status register 1Ch (BP0 BP1 BP2)": the set bits by name.
    std::string statusText(uint8_t status) const;

private:
    std::vector<uint8_t> addressed(uint8_t opcode, uint32_t address) const;
    // Runs a write-enabled operation and waits for it; what names it in messages. Returns the
    // status register once the chip is ready.
    uint8_t runWrite(SpiCommand command, std::chrono::microseconds typical, std::chrono::microseconds max,
                  const std::string &what);
    uint8_t waitReady(uint8_t status, std::chrono::nanoseconds given, std::chrono::microseconds typical,
                      std::chrono::microseconds max, const std::string &what);
    std::chrono::nanoseconds wireTime(std::size_t bytes) const;
    [[noreturn]] void refuseIgnored(uint8_t status, const std::string &what, const std::string &why);
    void disableWritesQuietly();
    void checkAnswers(uint8_t status) const;

    SpiMaster &master_;
    SpiFlashType type_;
};
