#pragma once

#include "UsbBulkPipe.h"
#include "UsbDevice.h"
#include "UsbError.h"
#include "UsbErrors.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

// A USB adapter's bulk endpoints through libusb-1.0: finds the adapter by its USB id, takes its
// interface from whatever kernel driver holds it (and gives it back when done), and turns
// libusb's failures into errors that say what to do. Transfers run on libusb's asynchronous
// API, driven from wait() on the caller's thread.
class LibusbBulkPipe : public UsbBulkPipe {
public:
    // Every such device plugged in, by location: "bus 1 port 4.2".
    static std::vector<std::string> list(const UsbDevice &device);
    // The device at that location; an empty location means the only one plugged in.
    explicit LibusbBulkPipe(const UsbDevice &device, const std::string &location = {});
    ~LibusbBulkPipe() override;
    LibusbBulkPipe(const LibusbBulkPipe &) = delete;
    LibusbBulkPipe &operator=(const LibusbBulkPipe &) = delete;

    void startOut(const std::vector<uint8_t> &data) override;
    void startIn(std::size_t length) override;
    std::optional<Completion> wait(std::chrono::milliseconds timeout) override;
    void cancel() override;
    std::string location() const override { return location_; }

    // The error for a libusb failure code while doing what (as in "failed to <what>").
    static UsbError error(const UsbErrors &errors, int code, const std::string &location, const std::string &what,
                          const std::string &node = {});

private:
    void open(const std::string &location);
    void close();
    void claim();
    struct Slot {
        libusb_transfer *transfer = nullptr;
        std::vector<uint8_t> buffer;
        bool busy = false;
    };

    using Slots = std::array<Slot, kQueue>;

    // Starts a transfer on a free slot; buffer holds what goes out, or its size what may come in.
    void submit(Slots &slots, unsigned char endpoint, std::vector<uint8_t> buffer);
    Slot &slotOf(libusb_transfer *transfer);
    bool anyBusy() const;
    // Runs libusb's events for up to timeout; completed transfers land in done_.
    void handleEvents(std::chrono::microseconds timeout);
    Completion finish(libusb_transfer *transfer);
    void forgetDone();
    static void onDone(libusb_transfer *transfer);

    UsbError error(int code, const std::string &what) const;

    UsbDevice device_;
    UsbErrors errors_;
    libusb_context *context_ = nullptr;
    libusb_device_handle *handle_ = nullptr;
    std::string location_;
    std::string node_;
    bool claimed_ = false;
    Slots outs_;
    Slots ins_;
    std::deque<libusb_transfer *> done_;
};
