#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class Ch341aSpiStream;
class UsbBulkPipe;

// One round trip of a CH341A SPI or UIO stream: its OUT transfers and an IN transfer for every
// answer packet, as many under way each way as the pipe queues, until all are done. Shared by
// the SPI and Microwire masters and the self-test, which clocks with nothing selected.
class Ch341aSpiExchange {
public:
    // The answer bytes in order; throws UsbError when the device is silent past timeout or
    // answers other than the stream asks.
    static std::vector<uint8_t> run(UsbBulkPipe &pipe, Ch341aSpiStream &stream, std::chrono::milliseconds timeout);
    // Each answer packet short, so each ends its IN transfer.
    static std::vector<uint8_t> run(UsbBulkPipe &pipe, const std::vector<std::vector<uint8_t>> &transfers,
                                    std::size_t answerPackets, std::size_t answerLength,
                                    std::chrono::milliseconds timeout);
};
