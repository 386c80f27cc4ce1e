#pragma once

#include "OperationObserver.h"

class OperationGate;

// A device operation's display that ends the operation once a stop was asked for in the events
// it let through: right after them, before the next bus transaction.
class StoppableObserver : public OperationObserver {
public:
    StoppableObserver(OperationObserver &shown, const OperationGate &gate) : shown_(shown), gate_(gate) {}

    void pumpEvents() override;
    void showProgress(int percent, uint32_t address) override { shown_.showProgress(percent, address); }
    void showData(uint8_t value) override { shown_.showData(value); }

private:
    OperationObserver &shown_;
    const OperationGate &gate_;
};
