#pragma once

#include "SimSpiTarget.h"

#include <chrono>
#include <cstdint>
#include <vector>

// A chip that keeps every chip-select frame (the bytes it was sent, and when it was selected
// and let go) and answers a fixed pattern, numbered from the start of each frame, whose bits
// tell a reversed byte from a straight one.
class RecordingSpiTarget : public SimSpiTarget {
public:
    struct Frame {
        std::vector<uint8_t> mosi;
        std::chrono::nanoseconds selectedAt{0};
        std::chrono::nanoseconds releasedAt{0};
    };

    static uint8_t pattern(std::size_t index)
    {
        static constexpr uint8_t bytes[] = {0x01, 0x80, 0x3C, 0x0F, 0xE2, 0x47};
        return bytes[index % sizeof bytes];
    }

    void select() override
    {
        frames.push_back({{}, now, {}});
    }
    uint8_t exchange(uint8_t mosi) override
    {
        frames.back().mosi.push_back(mosi);
        return pattern(frames.back().mosi.size() - 1);
    }
    void deselect() override
    {
        frames.back().releasedAt = now;
    }
    void elapse(std::chrono::nanoseconds time) override { now += time; }

    std::vector<Frame> frames;
    std::chrono::nanoseconds now{0};
};
