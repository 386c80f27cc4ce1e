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
// What a sheet adds: SST's AAI word programming (in it, nothing but ADh, RDSR and WRDI is taken)
// and EWSR, SST26's Block Protection Register and its blocks of three sizes.
class SimSpiFlash : public SimSpiTarget {
public:
    static std::unique_ptr<SimSpiFlash> create(const std::string &name);
    explicit SimSpiFlash(const SimSpiFlashSheet &sheet);

    const SimSpiFlashSheet &sheet() const { return sheet_; }
    const std::vector<uint8_t> &memory() const { return memory_; }
    std::vector<uint8_t> &memory() { return memory_; }

    uint8_t status() const;
    // The status register's writable bits as the part powers up.
    uint8_t powerUpStatus() const;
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
    bool inAai() const { return aaiNext_ >= 0; }
    // The Block Protection Register, most significant byte first (SST26); empty without one.
    const std::vector<uint8_t> &blockProtection() const { return bpr_; }
    void setBlockProtection(const std::vector<uint8_t> &bpr);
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
    void writeGlobalProtection();
    void finishWork();
    bool statusWriteArmed(bool enabled, bool armed) const;
    void writeBlockProtection(bool enabled);
    uint32_t lockBitOf(std::size_t index) const;
    bool readLocked(uint32_t address) const;
    // In AAI, nothing but ADh, RDSR and WRDI is taken.
    void aaiCommand();
    void aaiWord(uint32_t address, std::size_t dataAt);
    const SimSpiFlashSheet::Block *blockAt(uint32_t address) const;
    bool bprBit(uint32_t bit) const;
    bool lockedBlocks(uint32_t begin, uint32_t end) const;
    void eraseBlock(const SimSpiFlashSheet::Block &block, std::chrono::microseconds time);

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
    int64_t aaiNext_ = -1;   // the next AAI word's address; -1 outside AAI
    bool ewsrArmed_ = false;
    std::vector<uint8_t> bpr_;
    unsigned programs_ = 0;
    unsigned erases_ = 0;
};
