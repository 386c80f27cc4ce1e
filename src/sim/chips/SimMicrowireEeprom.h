#pragma once

#include "SimMicrowireSheet.h"
#include "SimMicrowireTarget.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A 93Cxx EEPROM in the simulated socket, as weak as its datasheets allow. At power-up writes are
// disabled, and WRITE, ERASE, ERAL and WRAL are ignored until EWEN (EWDS disables them again).
// An instruction is a start bit (the first 1 with chip select high), two opcode bits and the
// address; READ then drives a dummy 0 and the words from there on for as long as the clock
// runs, no dummy between them, wrapping at the end. A programming instruction takes effect when
// chip select falls after exactly its last bit (a clock more cancels it) and starts the write
// cycle: nothing is heard until it ends, and with chip select high DO shows busy (0) or ready
// (1) until the next start bit. ERAL and WRAL do nothing below their supply. A 16-bit word is
// two bytes of the memory, high byte first.
class SimMicrowireEeprom : public SimMicrowireTarget {
public:
    explicit SimMicrowireEeprom(SimMicrowireSheet sheet, unsigned supplyMillivolts = 3300);

    const SimMicrowireSheet &sheet() const { return sheet_; }
    std::vector<uint8_t> &memory() { return memory_; }
    bool writeEnabled() const { return enabled_; }
    bool busy() const { return now_ < busyUntil_; }
    // WRITE's and ERASE's cycle from now on: a part slower than its sheet, or one that never ends.
    void setWriteCycle(std::chrono::microseconds cycle) { sheet_.writeCycle = cycle; }
    unsigned writeCycles() const { return writeCycles_; }
    // Instructions a real part would not take as meant: cancelled writes, commands while busy,
    // a clock faster than the sheet's.
    const std::vector<std::string> &faults() const { return faults_; }

    // Contents kept between runs (SimMemoryFile): a missing file gives a fresh chip.
    void load(const std::filesystem::path &path);
    void save(const std::filesystem::path &path) const;

    void setSelect(bool high) override;
    void clockRise(bool dataIn) override;
    bool dataOut() const override { return dataOut_; }
    void elapse(std::chrono::nanoseconds time) override;

private:
    enum class State { WaitStart, Instruction, Data, Reading, Done };
    enum class Pending { None, Write, Erase, EraseAll, WriteAll };

    void decode();
    void startCycle();
    void nextReadBit();
    uint32_t word(uint32_t address) const;
    void setWord(uint32_t address, uint32_t value);

    SimMicrowireSheet sheet_;
    unsigned supplyMillivolts_;
    std::vector<uint8_t> memory_;
    bool selected_ = false;
    bool enabled_ = false;
    bool dataOut_ = true;
    bool showsStatus_ = false;
    // A write cycle started since the last start bit: chip select high shows its status.
    bool statusPending_ = false;
    State state_ = State::WaitStart;
    unsigned opcode_ = 0;
    uint32_t address_ = 0;
    uint32_t data_ = 0;
    unsigned bits_ = 0;
    Pending pending_ = Pending::None;
    Pending afterData_ = Pending::None;
    int readBit_ = 0;
    uint64_t now_ = 0;
    // The last rising clock edge, for the clock's speed; none yet at first.
    std::optional<uint64_t> lastRiseNs_;
    uint64_t busyUntil_ = 0;
    unsigned writeCycles_ = 0;
    std::vector<std::string> faults_;
};
