#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class UsbErrors;

// The two bulk endpoints of a USB adapter, and nothing else of USB: what an adapter's master
// needs to talk to its far side, so a model of that far side can stand in for the device.
// Transfers run asynchronously, so IN transfers can wait for answers while OUT transfers are
// still being taken: up to kQueue each way, each way run in the order started. Several under way
// hide the latency of each: a short packet ends a transfer, and a device whose commands end in
// short packets (or answer in them) needs one transfer per such packet. Failures throw UsbError
// with what to do about them.
class UsbBulkPipe {
public:
    static constexpr std::size_t kQueue = 16;

    struct Completion {
        bool in;
        // What an IN transfer brought.
        std::vector<uint8_t> data;
    };

    virtual ~UsbBulkPipe() = default;

    // Starts a bulk OUT transfer, after those already under way; the device takes it as packets
    // of its endpoint's size, the last one maybe shorter.
    virtual void startOut(const std::vector<uint8_t> &data) = 0;
    // Starts a bulk IN transfer of up to length bytes, after those already under way; it ends
    // early at a short packet.
    virtual void startIn(std::size_t length) = 0;
    // The next transfer to complete; nothing when none does within timeout, and then the
    // transfers under way stay so.
    virtual std::optional<Completion> wait(std::chrono::milliseconds timeout) = 0;
    // Calls off the transfers under way and returns once they are gone.
    virtual void cancel() = 0;

    // Where the device sits, for messages: "bus 1 port 4.2".
    virtual std::string location() const = 0;

    // Reads and drops answers a run stopped half way left waiting; throws errors' failure when
    // the device keeps answering with nothing asked. packetSize: the IN endpoint's.
    void settle(std::size_t packetSize, const UsbErrors &errors);

    // Time as the far side counts it. Real time here; a model counts its own.
    virtual std::chrono::microseconds elapsed() const;
    virtual void pause(std::chrono::microseconds time);
};
