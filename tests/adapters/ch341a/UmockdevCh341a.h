#pragma once

#include "UsbfsTestbed.h"

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SimCh341a;

// A umockdev testbed in which libusb finds CH341A adapters and opens them through usbfs as on a
// real machine: the test process runs with umockdev's preload library, which hands the usbfs
// ioctls of the first adapter to this class. It answers them as the kernel would and plays the
// host controller for the bulk URBs: the OUT URBs go to the model of the chip in order, a packet
// of the endpoint's size at a time, as far as the chip takes them, and the pending IN URBs take
// the chip's answer packets as they come, so a URB can wait for another one. The testbed replaces
// /sys and /dev for the process, so no real device is ever reached.
class UmockdevCh341a {
public:
    // A program using the testbed calls this first: true once umockdev's preload library is
    // loaded; else it starts the program over with it, and false (said on stderr) when that
    // cannot be done, so the program ends without reaching a real device.
    static bool preloadOrRestart(char **argv);

    UmockdevCh341a();
    ~UmockdevCh341a();
    UmockdevCh341a(const UmockdevCh341a &) = delete;
    UmockdevCh341a &operator=(const UmockdevCh341a &) = delete;

    // An adapter at bus 1 port <port>; the first one plugged in is served by the model.
    void plug(unsigned port, std::shared_ptr<SimCh341a> chip = {});

    // From now on, while no transfer is under way, the model's clock runs with the wall clock:
    // a host that sleeps between its transfers (another program's driver) finds the chip that
    // much further on, as a real one would be. While transfers are under way, and without
    // this, only they move the model's clock, so the emulation's own pace never counts.
    void followRealTime();

    // A kernel driver bound to the interface, as the maker's parallel-port driver would be.
    void bindKernelDriver(const std::string &name);
    // Another program holds the interface: claiming it fails as usbfs says then.
    void setTaken(bool taken);
    // What libusb did to the interface.
    bool claimed() const;
    std::string kernelDriver() const;
    unsigned detaches() const;

private:
    using Data = UsbfsTestbed::Data;
    using Urb = UsbfsTestbed::Urb;

    static gboolean onIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, gpointer self);
    void handle(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client);
    void reap(UMockdevIoctlClient *client);
    void discard(UMockdevIoctlClient *client);
    void pump();
    // The idle time since the last request passes on the model; the next idle time starts.
    void catchUpWithRealTime();
    void noteIdle();
    bool fillIn();
    bool feedOut();
    void finish(std::deque<Urb> &urbs, std::deque<Urb>::iterator urb, int status);
    void claim(UMockdevIoctlClient *client, bool disconnect);
    void driverIoctl(UMockdevIoctlClient *client);
    void getDriver(UMockdevIoctlClient *client);

    UMockdevTestbed *testbed_;
    UMockdevIoctlBase *handler_ = nullptr;
    std::shared_ptr<SimCh341a> chip_;
    mutable std::mutex mutex_;
    // With followRealTime(): since when nothing has been under way.
    bool followRealTime_ = false;
    std::optional<std::chrono::steady_clock::time_point> idleSince_;
    // URBs each way, queued as usbfs queues them on an endpoint.
    std::deque<Urb> outs_;
    std::deque<Urb> ins_;
    std::deque<Data> reapable_;
    std::string kernelDriver_;
    std::string detachedDriver_;
    bool taken_ = false;
    bool claimed_ = false;
    unsigned detaches_ = 0;
};
