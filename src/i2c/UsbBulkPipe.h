#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The two bulk endpoints of a USB adapter, and nothing else of USB: what an adapter's master
// needs to talk to its far side, so a model of that far side can stand in for the device.
// Failures throw I2cError with what to do about them.
class UsbBulkPipe {
public:
    // The packet size of both bulk endpoints of the adapters served here (full speed).
    static constexpr std::size_t kPacketSize = 32;

    virtual ~UsbBulkPipe() = default;

    // One bulk OUT transfer; the device sees it as packets of kPacketSize bytes.
    virtual void bulkOut(const uint8_t *data, std::size_t length, std::chrono::milliseconds timeout) = 0;
    // One bulk IN transfer: up to length bytes, fewer when the device ends it with a short
    // packet. Returns how many came.
    virtual std::size_t bulkIn(uint8_t *data, std::size_t length, std::chrono::milliseconds timeout) = 0;

    // Where the device sits, for messages: "bus 1 port 4.2".
    virtual std::string location() const = 0;

    // Time as the far side counts it. Real time here; a model counts its own.
    virtual std::chrono::microseconds elapsed() const;
    virtual void pause(std::chrono::microseconds time);
};
