#pragma once

#include "UsbfsTestbed.h"

#include <glib.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SimFtdi;

// A umockdev testbed in which libftdi1, through libusb, finds FTDI boards and opens them via
// usbfs: each board plugged in is a SimFtdi, and this class answers the usbfs ioctls as the
// kernel would: the control URBs (string descriptors here, vendor requests to the model) and
// the bulk URBs, OUT a packet at a time as far as the model takes them, IN a packet at a time
// until a short one. Between requests the model's clock follows the wall clock, so a host that
// sleeps (flashrom between its polls) finds the chip that much further on. Nothing real is reached: the testbed replaces
// /sys and /dev for the process, started with umockdev's preload library (the CH341A tests'
// preloadOrRestart does that).
class UmockdevFtdi {
public:
    UmockdevFtdi();
    ~UmockdevFtdi();
    UmockdevFtdi(const UmockdevFtdi &) = delete;
    UmockdevFtdi &operator=(const UmockdevFtdi &) = delete;

    // A board at bus 1 port <port>.
    void plug(unsigned port, std::shared_ptr<SimFtdi> board);
    // Off: only the transfers move the models' clocks, so the emulation's own pace never
    // counts (for benchmarks); on (the default), idle wall time passes on them too.
    void followRealTime(bool follow);
    // The folder that stands for / to the preloaded process.
    std::string root() const;

private:
    struct Transfer : UsbfsTestbed::Urb {
        unsigned char endpoint;
        // A short IN packet came: the URB ends with what it holds.
        bool ended;
    };
    struct Board {
        UmockdevFtdi *owner;
        std::shared_ptr<SimFtdi> model;
        UMockdevIoctlBase *handler;
        std::deque<Transfer> urbs;
        std::deque<UsbfsTestbed::Data> reapable;
        std::optional<std::chrono::steady_clock::time_point> idleSince;
    };

    static gboolean onIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, gpointer board);
    void handle(Board &board, UMockdevIoctlClient *client);
    void submit(Board &board, UMockdevIoctlClient *client);
    void control(Board &board, Transfer &urb);
    void pump(Board &board);
    bool step(Board &board, Transfer &urb);
    void finish(Board &board, std::size_t at, int status);
    void reap(Board &board, UMockdevIoctlClient *client);
    void discard(Board &board, UMockdevIoctlClient *client);

    UMockdevTestbed *testbed_;
    std::vector<std::unique_ptr<Board>> boards_;
    std::mutex mutex_;
    bool followRealTime_ = true;
};
