#pragma once

#include "ChipChange.h"
#include "OperationObserver.h"

#include <cstdint>
#include <string>
#include <vector>

// A change's observer that shows nothing: the benchmarks time the chip, not a display.
class QuietChange : public ChipChange::Observer, public OperationObserver {
public:
    OperationObserver &beginPass(ChipChange::Pass, const std::string &, uint32_t) override { return *this; }
    void endPass(ChipChange::Pass) override {}
    void backupSaved(const std::string &, const std::vector<uint8_t> &) override {}
    void stopped(const std::string &) override {}
    void waiting() override {}
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};
