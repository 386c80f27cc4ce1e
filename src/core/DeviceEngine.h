#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class OperationObserver;

// The block and address loops of the device operations, shared by every front end.
// The device size and block count are taken once at the start; the family is chosen anew
// from DeviceType before every byte.
class DeviceEngine {
public:
    using ByteSink = std::function<void(uint8_t)>;

    // Reads every address of the device in order and hands each byte to sink.
    static void readDevice(OperationObserver &observer, const ByteSink &sink);
    // Writes value to every address of the device once.
    static void fillDevice(uint8_t value, OperationObserver &observer);
    // Writes image's bytes in address order; at the end of the image the rest of the current
    // block is skipped and every later block is entered and left at once.
    static void writeDevice(const std::vector<uint8_t> &image, OperationObserver &observer);
};
