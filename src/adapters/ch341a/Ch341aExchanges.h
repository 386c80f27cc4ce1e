#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

class UsbBulkPipe;

// A master's round trips with the device (Ch341aSpiExchange each): before the first, and after
// any that failed, the answers a stopped run left behind are drained, or they would be taken for
// the next run's. A failure cancels what is under way and throws on (UsbError from USB).
class Ch341aExchanges {
public:
    explicit Ch341aExchanges(UsbBulkPipe &pipe) : pipe_(pipe) {}

    std::vector<uint8_t> run(const std::vector<std::vector<uint8_t>> &transfers, std::size_t answerPackets,
                             std::size_t answerLength, std::chrono::milliseconds timeout);
    unsigned roundTrips() const { return roundTrips_; }

private:
    void drain();

    UsbBulkPipe &pipe_;
    bool drained_ = false;
    unsigned roundTrips_ = 0;
};
