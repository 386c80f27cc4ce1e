#pragma once

#include "SimSpiTarget.h"

#include <cstdint>

// An empty SPI socket: MISO reads all ones (pull-up) or all zeros (pull-down).
class StuckMiso : public SimSpiTarget {
public:
    explicit StuckMiso(uint8_t level) : level_(level) {}
    void select() override {}
    uint8_t exchange(uint8_t) override { return level_; }
    void deselect() override {}
    void elapse(std::chrono::nanoseconds) override {}

private:
    uint8_t level_;
};
