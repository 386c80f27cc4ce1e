#pragma once

#include "OperationObserver.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

// Shows how far an operation has got on one terminal line, redrawn in place:
// "Reading   45%  0398   8123 B/s  0:01 left". Silent when not enabled (not a terminal, --quiet).
class ProgressLine : public OperationObserver {
public:
    ProgressLine(std::ostream &out, bool enabled);
    // Ends a line that a failed pass left open, so the error starts on its own line.
    ~ProgressLine() override;
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    // Starts a pass under a label ("Reading", "Erasing", ...) that handles total bytes
    // (a write may stop short of the device's end).
    void begin(const std::string &label, uint32_t total);
    // The chip's size, which gives the address its width for every pass.
    void setChipSize(uint32_t size) { chipSize_ = size; }
    // Ends the line of the pass with the time it took.
    void end();
    // Ends a line a stopped pass left open, so a message can follow on a line of its own.
    void breakLine();

    void pumpEvents() override;
    void showProgress(int percent, uint32_t address) override;
    void showData(uint8_t value) override;

    // Pure formatting, for a pass that has handled done of total bytes in elapsed.
    static std::string format(const std::string &label, int percent, uint32_t address, uint32_t chipSize,
                              uint32_t done, uint32_t total, std::chrono::duration<double> elapsed,
                              bool finished);

private:
    using Clock = std::chrono::steady_clock;
    void draw(bool finished);

    std::ostream &out_;
    bool enabled_;
    uint32_t total_ = 0;
    uint32_t chipSize_ = 0;
    std::string label_;
    Clock::time_point started_;
    Clock::time_point lastDrawn_;
    int lastPercent_ = 0;
    uint32_t lastAddress_ = 0;
    uint32_t done_ = 0;
    size_t drawnWidth_ = 0;
};
