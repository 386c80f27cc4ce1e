#pragma once

#include "ChipChange.h"
#include "OperationObserver.h"

#include <string>

// A change's observer that shows nothing and keeps the stop report.
class QuietObserver : public ChipChange::Observer, public OperationObserver {
public:
    std::string stopMessage;

    OperationObserver &beginPass(ChipChange::Pass, const std::string &, uint32_t) override { return *this; }
    void endPass(ChipChange::Pass) override {}
    void backupSaved(const std::string &, const std::vector<uint8_t> &) override {}
    void stopped(const std::string &message) override { stopMessage += message; }
    void waiting() override {}
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};
