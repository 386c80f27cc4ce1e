#pragma once

#include "UsbBulkPipe.h"
#include "UsbError.h"

#include <cstddef>
#include <memory>

class UsbErrors;

// One master's exchanges over a USB adapter's pipe: the answers a stopped run left in the device
// would be taken for ours, so they are read and dropped before the first exchange and after any
// that failed; a failure calls off the transfers under way and comes out as the bus's own error;
// the round trips are counted.
class UsbSession {
public:
    UsbSession(std::shared_ptr<UsbBulkPipe> pipe, std::size_t packetSize, const UsbErrors &errors)
        : pipe_(std::move(pipe)), packetSize_(packetSize), errors_(errors)
    {
    }

    UsbBulkPipe &pipe() const { return *pipe_; }
    const UsbErrors &errors() const { return errors_; }

    // One round trip; a UsbError from it is thrown on as BusError with its text.
    template <class BusError, class Exchange>
    auto run(Exchange &&exchange) -> decltype(exchange())
    {
        try {
            if (!settled_) {
                pipe_->settle(packetSize_, errors_);
                settled_ = true;
            }
            ++roundTrips_;
            return exchange();
        } catch (const UsbError &error) {
            unsettle();
            throw BusError(error.what());
        } catch (...) {
            unsettle();
            throw;
        }
    }
    // Another round trip inside an exchange: an answer that takes a second IN transfer.
    void countRoundTrip() { ++roundTrips_; }
    unsigned roundTrips() const { return roundTrips_; }
    // Calls off what is under way; the next exchange settles first.
    void unsettle()
    {
        pipe_->cancel();
        settled_ = false;
    }

private:
    std::shared_ptr<UsbBulkPipe> pipe_;
    std::size_t packetSize_;
    const UsbErrors &errors_;
    bool settled_ = false;
    unsigned roundTrips_ = 0;
};
