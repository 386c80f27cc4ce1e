#pragma once

#include "SimSpiFlashSheet.h"
#include "SimSpiTarget.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A SPI NOR flash in the simulated socket, as its datasheet and JESD216 describe it: JEDEC ID,
// SFDP, read, page program and erases that start when chip select rises and keep the chip busy
// for their time, a status register with WIP, WEL, BP, TB and SRWD. The weakest behaviour the
// datasheets allow: while busy only RDSR is answered, everything else is ignored; programming
// only clears bits and wraps inside its page; a program or erase of a protected block, or one
// with a short or long command, is ignored and leaves WEL set; WEL clears when the work is done.
class SimSpiFlash : public SimSpiTarget {
public:
    static std::unique_ptr<SimSpiFlash> create(const std::string &name);
    explicit SimSpiFlash(const SimSpiFlashSheet &sheet);

    const SimSpiFlashSheet &sheet() const { return sheet_; }
    const std::vector<uint8_t> &memory() const { return memory_; }
    std::vector<uint8_t> &memory() { return memory_; }

    uint8_t status() const;
    // Sets the status register's writable bits as a programmer in the factory would.
    void setStatus(uint8_t value);
    // The /WP pin low: with SRWD set, WRSR is ignored.
    void setWriteProtectPin(bool low) { wpLow_ = low; }
    // A part that runs a locked WRSR's write cycle all the same, the register kept, and clears
    // WEL at its end as after any WRSR (the datasheets list WRSR among what clears WEL and say
    // nothing else for a locked one): only the status read after it shows the refusal.
    void setLockedStatusWriteEndsCycle(bool ends) { lockedWriteEndsCycle_ = ends; }
    // Busy times are the datasheet's typical ones times this (a worn or slow part).
    void setTimeFactor(unsigned factor) { timeFactor_ = factor; }
    // Never drives MISO: reads FF, as an empty socket does.
    void setAbsent(bool absent) { absent_ = absent; }
    bool busy() const { return now_ < busyUntil_; }
    unsigned programs() const { return programs_; }
    bool inFourByteMode() const { return fourByteMode_; }
    // Found in the 4-byte address mode: powered up so (Winbond's ADP bit) or left so by the board.
    void setFourByteMode(bool on) { fourByteMode_ = on && sheet_.addressMode; }
    unsigned erases() const { return erases_; }

    // Contents kept between runs (SimMemoryFile): a missing file gives a fresh chip.
    void load(const std::filesystem::path &path);
    void save(const std::filesystem::path &path) const;

    void select() override;
    uint8_t exchange(uint8_t mosi) override;
    void deselect() override;
    void elapse(std::chrono::nanoseconds time) override;

private:
    // Address bytes after this opcode; 0 for an opcode without an address or unknown.
    unsigned addressBytesOf(uint8_t opcode) const;
    uint32_t address() const;
    uint8_t answer(std::size_t index) const;
    uint8_t opcode() const { return command_.at(0); }
    bool isProgram(uint8_t opcode) const;
    const SimSpiFlashSheet::Erase *eraseOf(uint8_t opcode) const;
    bool protectedRange(uint32_t begin, uint32_t end) const;
    void startWork(std::chrono::microseconds time);
    void program();
    void erase(const SimSpiFlashSheet::Erase &erase);
    void writeStatus();
    void finishWork();

    SimSpiFlashSheet sheet_;
    std::vector<uint8_t> memory_;
    std::vector<uint8_t> sfdp_;
    std::vector<uint8_t> command_; // what came in, its data kept only for a program
    std::size_t length_ = 0;       // bytes this selection
    bool selected_ = false;
    bool ignoring_ = false;
    uint8_t status_ = 0;
    bool wpLow_ = false;
    bool lockedWriteEndsCycle_ = false;
    bool absent_ = false;
    unsigned timeFactor_ = 1;
    uint64_t now_ = 0;       // ns
    uint64_t busyUntil_ = 0; // ns
    bool working_ = false;
    bool fourByteMode_ = false;
    int pendingStatus_ = -1; // a status register write takes effect when its cycle ends
    unsigned programs_ = 0;
    unsigned erases_ = 0;
};
