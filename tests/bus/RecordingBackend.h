#pragma once

#include "PortBackend.h"

#include <cstdint>
#include <deque>
#include <ostream>
#include <vector>

// Remembers every access; status reads return queued bytes, then a fixed value.
class RecordingBackend : public PortBackend {
public:
    struct Access {
        bool write;
        uint16_t address;
        uint8_t value;
        bool operator==(const Access &other) const
        {
            return write == other.write && address == other.address && value == other.value;
        }
        friend void PrintTo(const Access &a, std::ostream *os)
        {
            *os << (a.write ? "W " : "R ") << std::hex << a.address << '=' << int(a.value);
        }
    };

    uint8_t read(uint16_t address) override
    {
        uint8_t value = idleStatus;
        if (!statusQueue.empty()) {
            value = statusQueue.front();
            statusQueue.pop_front();
        }
        accesses.push_back({false, address, value});
        return value;
    }

    void write(uint16_t address, uint8_t value) override { accesses.push_back({true, address, value}); }

    std::vector<Access> accesses;
    std::deque<uint8_t> statusQueue;
    uint8_t idleStatus = 0xEF;
};
