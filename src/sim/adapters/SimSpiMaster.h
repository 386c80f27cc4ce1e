#pragma once

#include "SpiMaster.h"

#include <chrono>
#include <memory>

class SimSpiTarget;

// A message-level SPI master on a simulated chip: each command is clocked byte by byte into
// the target at the given clock, then the master waits as asked. Time is the target's virtual
// time, so tests are deterministic and a chip's busy times are honoured without an adapter
// model.
class SimSpiMaster : public SpiMaster {
public:
    static constexpr uint32_t kDefaultClockHz = 1000000;

    explicit SimSpiMaster(std::shared_ptr<SimSpiTarget> target, uint32_t clockHz = kDefaultClockHz);

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override;
    uint32_t clockHz() const override { return clockHz_; }
    // Its waits pass on the target's clock either way; this only says what the master claims.
    bool pacesOnDevice() const override { return pacesOnDevice_; }
    void setPacesOnDevice(bool paces) { pacesOnDevice_ = paces; }

    std::chrono::nanoseconds elapsed() const { return elapsed_; }
    unsigned runs() const { return runs_; }
    unsigned commands() const { return commands_; }
    // The adapter fails (SpiError) just before the command with this number (counted over all
    // runs from 0), once: a pulled cable in the middle of a run.
    void failBeforeCommand(unsigned command) { failAt_ = command; }

private:
    void pass(std::chrono::nanoseconds time);

    std::shared_ptr<SimSpiTarget> target_;
    uint32_t clockHz_;
    std::chrono::nanoseconds elapsed_{0};
    unsigned runs_ = 0;
    unsigned commands_ = 0;
    long long failAt_ = -1;
    bool pacesOnDevice_ = false;
};
