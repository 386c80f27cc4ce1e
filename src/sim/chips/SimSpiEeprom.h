#pragma once

#include "SimSpiEepromSheet.h"
#include "SimSpiTarget.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

// A 25xx SPI EEPROM in the simulated socket: READ with sequential output over the whole array,
// WRITE of bytes that wrap inside their page and replace what was there, committed when chip
// select rises and followed by the write cycle, status register with WIP, WEL, BP1-BP0 and
// WPEN. As weak as its datasheet allows: while busy only RDSR answers; a write without WEL, to
// a protected block or without data is ignored and leaves WEL as it was.
class SimSpiEeprom : public SimSpiTarget {
public:
    explicit SimSpiEeprom(const SimSpiEepromSheet &sheet);

    const SimSpiEepromSheet &sheet() const { return sheet_; }
    std::vector<uint8_t> &memory() { return memory_; }

    uint8_t status() const;
    // The factory's setting of BP1-BP0 and WPEN.
    void setStatus(uint8_t value);
    void setWriteProtectPin(bool low) { wpLow_ = low; }
    // A part that runs a locked WRSR's write cycle all the same, the register kept, clearing WEL
    // at its end as after any WRSR: only the status read after it shows the refusal.
    void setLockedStatusWriteEndsCycle(bool ends) { lockedWriteEndsCycle_ = ends; }
    bool busy() const { return now_ < busyUntil_; }
    unsigned writeCycles() const { return writeCycles_; }

    // Contents kept between runs (SimMemoryFile): a missing file gives a fresh chip.
    void load(const std::filesystem::path &path);
    void save(const std::filesystem::path &path) const;

    void select() override;
    uint8_t exchange(uint8_t mosi) override;
    void deselect() override;
    void elapse(std::chrono::nanoseconds time) override;

private:
    // READ or WRITE, with A8 on the parts that carry it; -1 for other instructions.
    int addressOf() const;
    bool isInstruction(uint8_t base) const;
    bool protectedAddress(uint32_t address) const;
    void write();
    void startCycle();

    SimSpiEepromSheet sheet_;
    std::vector<uint8_t> memory_;
    std::vector<uint8_t> command_; // a read keeps its instruction and address only
    std::size_t length_ = 0;       // bytes this selection
    bool selected_ = false;
    bool ignoring_ = false;
    uint8_t status_ = 0; // WEL, BP1-BP0, WPEN
    bool wpLow_ = false;
    bool lockedWriteEndsCycle_ = false;
    uint64_t now_ = 0;
    uint64_t busyUntil_ = 0;
    bool cycling_ = false;
    int pendingStatus_ = -1;
    unsigned writeCycles_ = 0;
};
