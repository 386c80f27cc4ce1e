#pragma once

#include "SimBusDecoder.h"

#include <cstdint>
#include <vector>

struct SimPortAccess {
    enum class Kind { Read, Write };
    Kind kind;
    uint16_t address;
    uint8_t value;
    bool chipSda; // the chip's own open-drain output after the access
    uint64_t timeUs;
};

// What went over the port and the bus while enabled. Off by default: recording costs time.
class SimRecorder {
public:
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    void clear();

    const std::vector<SimPortAccess> &accesses() const { return accesses_; }
    const std::vector<SimBusEvent> &events() const { return events_; }
    std::string eventsText() const { return formatBusEvents(events_); }

    void recordAccess(const SimPortAccess &access)
    {
        if (enabled_)
            accesses_.push_back(access);
    }
    void recordLines(bool scl, bool sda, uint64_t timeUs)
    {
        decoder_.onLines(scl, sda, timeUs, enabled_ ? &events_ : nullptr);
    }

private:
    bool enabled_ = false;
    std::vector<SimPortAccess> accesses_;
    std::vector<SimBusEvent> events_;
    SimBusDecoder decoder_;
};
