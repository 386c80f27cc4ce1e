#pragma once

#include "SimSpiTarget.h"

#include <chrono>
#include <cstdint>
#include <vector>

// Just enough of a flash to read: READ (03) and a 24-bit address, then data to the end.
class ReadOnlyFlash : public SimSpiTarget {
public:
    explicit ReadOnlyFlash(uint32_t size) : data_(size)
    {
        for (uint32_t a = 0; a < size; ++a)
            data_[a] = static_cast<uint8_t>(a * 13 + (a >> 12));
    }
    uint8_t at(uint32_t address) const { return data_[address % data_.size()]; }

    void select() override { count_ = 0; }
    uint8_t exchange(uint8_t mosi) override
    {
        const uint32_t index = count_++;
        if (index >= 1 && index <= 3)
            address_ = (address_ << 8 | mosi) & 0xFFFFFF;
        return index >= 4 ? at(address_ + index - 4) : 0xFF;
    }
    void deselect() override {}
    void elapse(std::chrono::nanoseconds) override {}

private:
    std::vector<uint8_t> data_;
    uint32_t count_ = 0;
    uint32_t address_ = 0;
};
