#pragma once

#include "SimBusTarget.h"
#include "SimBusIntruder.h"
#include "SimChipSheet.h"
#include "SimContact.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One serial EEPROM in the simulated socket: its memory, how it decodes its control byte and
// word address, and its self-timed write cycle. The bus protocol itself is SimByteBus's; this
// class only answers its questions.
//
// The chip answers as its datasheet says (SimChipSheet): block bits, chip-select bits compared
// with its address pins (low unless strapped otherwise), bits it ignores. Writes commit at STOP and start a write cycle during which a 24C chip
// ignores its control byte; an SDA chip is ready at once. Several data bytes in one write roll
// over inside a page, as real chips do; a sequential read runs on through the whole memory.
class SimChip : public SimBusTarget {
public:
    // The chip of that name (as printed on it); std::invalid_argument for one not modelled.
    static std::unique_ptr<SimChip> create(const std::string &name);
    explicit SimChip(const SimChipSheet &sheet);

    const SimChipSheet &sheet() const { return *sheet_; }
    const char *name() const { return sheet_->name; }
    // The levels of the pins A2-A1-A0 (bits 2-0); all low by default.
    void setAddressPins(uint8_t pins) { pins_ = pins; }
    std::size_t size() const { return memory_.size(); }

    const std::vector<uint8_t> &memory() const { return memory_; }
    uint8_t byteAt(std::size_t address) const { return memory_.at(address); }
    void setByte(std::size_t address, uint8_t value) { memory_.at(address) = value; }
    void fill(uint8_t value);

    // Acknowledges and runs its cycles as usual but stores nothing.
    void setWriteProtected(bool on) { writeProtected_ = on; }
    bool writeProtected() const { return writeProtected_; }
    // Worn cells: the bits of mask at address keep level whatever a write brings.
    void setStuckBits(uint32_t address, uint8_t mask, uint8_t level);
    // Between its SDA output and the bus: the data bytes it sends pass through it.
    void setContact(SimContact contact) { contact_ = std::move(contact); }
    // Writes the chip now and then while it is read.
    void setIntruder(SimBusIntruder intruder) { intruder_ = std::move(intruder); }
    // Never pulls SDA low: seen from the bus like an empty socket.
    void setNeverAcknowledge(bool on) { neverAcknowledge_ = on; }
    bool neverAcknowledge() const { return neverAcknowledge_; }
    void setWriteCycle(std::chrono::microseconds cycle) { writeCycle_ = cycle; }
    std::chrono::microseconds writeCycle() const { return writeCycle_; }
    bool busyAt(uint64_t nowUs) const { return nowUs < busyUntilUs_; }
    // How many write cycles the chip has run (one per STOP after written data).
    unsigned writeCycles() const { return writeCycles_; }

    // A missing file gives a fresh chip (all FF). Failures throw std::runtime_error naming the
    // path and the reason.
    void load(const std::filesystem::path &path);
    void save(const std::filesystem::path &path) const;

    // Bus side, called by SimByteBus.
    void start() override;
    bool select(uint8_t control, uint64_t nowUs) override;
    bool receive(uint8_t value) override;
    uint8_t transmit() override;
    void stop(uint64_t nowUs) override;

private:
    bool decodes(uint8_t control, uint32_t &block) const;
    bool lineHeldLow() const { return contact_.kind() == SimContact::Kind::StuckLow; }

    const SimChipSheet *sheet_;
    uint8_t pins_ = 0;
    std::vector<uint8_t> memory_;
    std::chrono::microseconds writeCycle_;
    bool writeProtected_ = false;
    bool neverAcknowledge_ = false;
    uint64_t busyUntilUs_ = 0;
    unsigned writeCycles_ = 0;
    uint32_t block_ = 0;
    uint32_t pointer_ = 0;
    uint32_t word_ = 0;
    unsigned addressBytesTaken_ = 0;
    std::vector<std::pair<uint32_t, uint8_t>> pending_;
    std::map<uint32_t, std::pair<uint8_t, uint8_t>> stuck_; // address -> mask, level
    SimContact contact_;
    SimBusIntruder intruder_;
};
