#pragma once

#include "MicrowireMaster.h"

#include <chrono>
#include <memory>

class SimMicrowireTarget;

// A message-level Microwire master on a simulated part: each command is clocked bit by bit at
// the given clock, DO sampled before each rising edge, and a write cycle's status polled every
// pollInterval until ready or its deadline. Time is the part's virtual time, so tests are
// deterministic and a part's busy times are honoured without an adapter model. An empty socket
// (no target) reads DO as its pull-up leaves it: 1.
class SimMicrowireMaster : public MicrowireMaster {
public:
    static constexpr uint32_t kDefaultClockHz = 1000000;
    static constexpr std::chrono::microseconds kPollInterval{100};

    explicit SimMicrowireMaster(std::shared_ptr<SimMicrowireTarget> target, uint32_t clockHz = kDefaultClockHz);

    std::vector<MicrowireAnswer> run(const std::vector<MicrowireCommand> &commands) override;

    std::chrono::nanoseconds elapsed() const { return elapsed_; }
    unsigned commands() const { return commands_; }
    // The adapter fails (MicrowireError) just before the command with this number (counted
    // over all runs from 0), once: a pulled cable in the middle of a run.
    void failBeforeCommand(unsigned command) { failAt_ = command; }

private:
    void pass(std::chrono::nanoseconds time);
    bool dataOut() const;
    void select(bool high);
    bool waitReady(std::chrono::microseconds deadline);

    std::shared_ptr<SimMicrowireTarget> target_;
    std::chrono::nanoseconds halfClock_;
    std::chrono::nanoseconds elapsed_{0};
    unsigned commands_ = 0;
    long long failAt_ = -1;
};
