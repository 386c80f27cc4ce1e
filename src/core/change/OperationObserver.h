#pragma once

#include <cstdint>

// What a device operation shows while it runs, called for every byte in this order:
// pumpEvents, showProgress, then after the bus transaction showData.
class OperationObserver {
public:
    virtual ~OperationObserver() = default;
    // Lets the front end process pending events between two transactions.
    virtual void pumpEvents() = 0;
    // percent: counter * 100 / size, rounded down; address: the device address of this byte.
    virtual void showProgress(int percent, uint32_t address) = 0;
    virtual void showData(uint8_t value) = 0;
};
