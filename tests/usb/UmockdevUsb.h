#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class SimUsbDevice;
typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

// A umockdev testbed in which libusb finds USB adapters of one kind (a CH341A, a CH347T, a
// CH347F) and opens them through usbfs as on a real machine: the test process runs with
// umockdev's preload library, which hands the usbfs ioctls of the first adapter to this class. It answers them as the kernel would and plays the
// host controller for the bulk URBs: the OUT URBs go to the model of the chip in order, a packet
// of the endpoint's size at a time, as far as the chip takes them, and the pending IN URBs take
// the chip's answer packets as they come, so a URB can wait for another one. The testbed replaces
// /sys and /dev for the process, so no real device is ever reached.
class UmockdevUsb {
public:
    // A program using the testbed calls this first: true once umockdev's preload library is
    // loaded; else it starts the program over with it, and false (said on stderr) when that
    // cannot be done, so the program ends without reaching a real device.
    static bool preloadOrRestart(char **argv);

    // What the testbed shows of one kind of adapter.
    struct Device {
        const char *vendor;
        const char *product;
        // Mbit/s as sysfs gives it: 12 full speed, 480 high speed.
        const char *speed;
        // The interface with the bulk endpoints; claiming any other fails as usbfs fails it.
        unsigned interface;
        std::size_t packetSize;
        std::vector<guint8> descriptors;
    };
    static Device ch341a();
    // In mode 1: two CDC interfaces for its UART, then the vendor interface 2.
    static Device ch347t();
    // Two UARTs' CDC interfaces, then the vendor interface 4.
    static Device ch347f();

    explicit UmockdevUsb(Device device = ch341a());
    ~UmockdevUsb();
    UmockdevUsb(const UmockdevUsb &) = delete;
    UmockdevUsb &operator=(const UmockdevUsb &) = delete;

    // An adapter at bus 1 port <port>; the first one plugged in is served by the model.
    void plug(unsigned port, std::shared_ptr<SimUsbDevice> chip = {});

    // From now on, while no transfer is under way, the model's clock runs with the wall clock:
    // a host that sleeps between its transfers (another program's driver) finds the chip that
    // much further on, as a real one would be. While transfers are under way, and without
    // this, only they move the model's clock, so the emulation's own pace never counts.
    void followRealTime();

    // A kernel driver bound to the interface, as the maker's driver would be.
    void bindKernelDriver(const std::string &name);
    // Another program holds the interface: claiming it fails as usbfs says then.
    void setTaken(bool taken);
    // What libusb did to the interface.
    bool claimed() const;
    std::string kernelDriver() const;
    unsigned detaches() const;

private:
    using Data = std::unique_ptr<UMockdevIoctlData, void (*)(void *)>;
    struct Urb {
        Data urb;
        Data buffer;
        std::size_t length;
        std::size_t done;
    };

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

    Device device_;
    UMockdevTestbed *testbed_;
    UMockdevIoctlBase *handler_ = nullptr;
    std::shared_ptr<SimUsbDevice> chip_;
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
