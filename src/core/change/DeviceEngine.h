#pragma once

#include "AddressRange.h"

#include <cstdint>
#include <functional>
#include <vector>

class ChipAccess;
struct ChangeStep;
class OperationObserver;

// The device operations' walk over a chip, shared by every front end and every adapter: blocks
// of 256 addresses, each in runs as long as the chip access takes in one transaction (one byte
// in byte mode). Before each run the front end processes its events; each byte's progress is
// reported before its run's transaction and its data after it. The size is taken once, at the
// start.
class DeviceEngine {
public:
    using ByteSink = std::function<void(uint8_t)>;

    // Reads every address of the chip in order, in runs as long as the chip takes (they may
    // span blocks), and hands each byte to sink.
    static void readDevice(ChipAccess &chip, OperationObserver &observer, const ByteSink &sink);
    // The same for the ranges, in their order; the progress goes by their bytes, the addresses
    // shown are the chip's.
    static void readRanges(ChipAccess &chip, const std::vector<AddressRange> &ranges, OperationObserver &observer,
                           const ByteSink &sink);
    // Writes value to every address of the chip once.
    static void fillDevice(ChipAccess &chip, uint8_t value, OperationObserver &observer);
    // Writes image's bytes in address order; at the end of the image the rest of the current
    // block is skipped and every later block is entered and left at once.
    static void writeDevice(ChipAccess &chip, const std::vector<uint8_t> &image, OperationObserver &observer);
    // Runs a planned change's steps in order: the erases, and the programs of target's bytes (a
    // whole chip's) in runs as long as the chip takes, or, where the chip takes page batches,
    // consecutive program steps a batch at a time (never across an erase). The progress goes by
    // the steps' bytes, so a pass of a few pages still ends at 100.
    static void runSteps(ChipAccess &chip, const std::vector<uint8_t> &target, const std::vector<ChangeStep> &steps,
                         OperationObserver &observer);
};
