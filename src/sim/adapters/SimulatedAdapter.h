#pragma once

#include "PortBackend.h"
#include "SimBusSlave.h"
#include "SimByteBus.h"
#include "SimRecorder.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// A parallel-port two-wire adapter with a socket, in software.
// Data register (base): bit 0 drives SCL. Control register (base + 2): bit 0 drives SDA.
// Status register (base + 1): bit 4 senses SDA = driven SDA AND the chip's open-drain output;
// the other bits hold a fixed idle pattern. Any other address is not decoded: a write goes
// nowhere and a read sees a floating bus (0xFF).
// Time is virtual: every port access moves it on by one bus half period.
class SimulatedAdapter : public PortBackend {
public:
    static constexpr uint16_t kDefaultBase = 0x378;
    static constexpr uint8_t kStatusIdle = 0x6F; // bit 4 clear: it is the only bit that varies
    static constexpr uint8_t kFloatingBus = 0xFF;
    static constexpr std::chrono::microseconds kAccessTime{5};

    // The bus may be shared with other master models; a fresh one by default.
    explicit SimulatedAdapter(uint16_t base = kDefaultBase,
                              std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>());

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

    void setBase(uint16_t base) { base_ = base; }
    uint16_t base() const { return base_; }

    // The socket. A null chip (or removeChip) leaves it empty.
    SimChip *insertChip(const std::string &name);
    SimChip *insertChip(std::unique_ptr<SimChip> chip);
    void removeChip() { insertChip(std::unique_ptr<SimChip>()); }
    SimChip *chip() const { return bus_->chip(); }
    const std::shared_ptr<SimByteBus> &bus() const { return bus_; }

    bool scl() const { return data_ & 1; }
    bool masterSda() const { return control_ & 1; }
    bool chipSda() const { return slave_.sdaOut(); }
    bool busSda() const { return masterSda() && chipSda(); }

    std::chrono::microseconds now() const { return std::chrono::microseconds(bus_->nowUs()); }
    // Lets time pass with no port access (a pause between operations).
    void advance(std::chrono::microseconds time) { bus_->advance(static_cast<uint64_t>(time.count())); }

    SimRecorder &recorder() { return recorder_; }
    const SimRecorder &recorder() const { return recorder_; }

private:
    void linesChanged();
    void record(SimPortAccess::Kind kind, uint16_t address, uint8_t value);

    uint16_t base_;
    uint8_t data_ = 0;
    uint8_t control_ = 1; // the bus at rest: SDA released, SCL low
    std::shared_ptr<SimByteBus> bus_;
    SimBusSlave slave_;
    SimRecorder recorder_;
};
