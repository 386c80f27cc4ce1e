#pragma once

#include "SimChipType.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One serial EEPROM in the simulated socket: its memory, how it decodes its control byte, and
// its self-timed write cycle. The bus protocol itself is SimBusSlave's; this class only answers
// the slave's questions.
//
// 24C family: block in control bits 1-3, answering only the blocks it has. Writes commit at STOP
// and start a write cycle (5 ms by default) during which the chip ignores its control byte.
// SDA family: block in control bits 2-3; bit 1 must be 0 (taken as a chip-select strapped low,
// so 0xA2 is not answered); ready at once after a write.
// Both: several data bytes in one write roll over inside a page (8 bytes on the 24C02 and the
// SDA family, 16 on the larger 24Cs); a sequential read runs on through the whole memory.
class SimChip {
public:
    static std::unique_ptr<SimChip> create(SimChipType type);
    explicit SimChip(SimChipType type);

    SimChipType type() const { return type_; }
    const char *name() const { return simChipTypeName(type_); }
    std::size_t size() const { return memory_.size(); }

    const std::vector<uint8_t> &memory() const { return memory_; }
    uint8_t byteAt(std::size_t address) const { return memory_.at(address); }
    void setByte(std::size_t address, uint8_t value) { memory_.at(address) = value; }
    void fill(uint8_t value);

    // Acknowledges and runs its cycles as usual but stores nothing.
    void setWriteProtected(bool on) { writeProtected_ = on; }
    bool writeProtected() const { return writeProtected_; }
    // Never pulls SDA low: seen from the bus like an empty socket.
    void setNeverAcknowledge(bool on) { neverAcknowledge_ = on; }
    bool neverAcknowledge() const { return neverAcknowledge_; }
    void setWriteCycle(std::chrono::microseconds cycle) { writeCycle_ = cycle; }
    std::chrono::microseconds writeCycle() const { return writeCycle_; }
    bool busyAt(uint64_t nowUs) const { return nowUs < busyUntilUs_; }

    // A missing file gives a fresh chip (all FF). Failures throw std::runtime_error naming the
    // path and the reason.
    void load(const std::filesystem::path &path);
    void save(const std::filesystem::path &path) const;

    // Bus side, called by SimBusSlave. select() returns whether the chip acknowledges.
    bool select(uint8_t control, uint64_t nowUs);
    void setWordAddress(uint8_t word);
    void receiveData(uint8_t value);
    uint8_t transmitData();
    void abortWrite() { pending_.clear(); }
    void stop(uint64_t nowUs);

private:
    std::optional<std::size_t> blockOf(uint8_t control) const;

    SimChipType type_;
    bool family24C_;
    std::size_t pageSize_;
    std::vector<uint8_t> memory_;
    std::chrono::microseconds writeCycle_;
    bool writeProtected_ = false;
    bool neverAcknowledge_ = false;
    uint64_t busyUntilUs_ = 0;
    std::size_t block_ = 0;
    std::size_t pointer_ = 0;
    std::vector<std::pair<std::size_t, uint8_t>> pending_;
};
