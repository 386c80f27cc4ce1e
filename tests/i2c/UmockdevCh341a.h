#pragma once

#include <glib.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SimCh341a;
typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

// A umockdev testbed in which libusb finds CH341A adapters and opens them through usbfs as on a
// real machine: the test process runs with umockdev's preload library, which hands the usbfs
// ioctls of the first adapter to this class. It answers them as the kernel would and forwards
// the bulk URBs to a model of the chip. The testbed replaces /sys and /dev for the process, so
// no real device is ever reached.
class UmockdevCh341a {
public:
    UmockdevCh341a();
    ~UmockdevCh341a();
    UmockdevCh341a(const UmockdevCh341a &) = delete;
    UmockdevCh341a &operator=(const UmockdevCh341a &) = delete;

    // An adapter at bus 1 port <port>; the first one plugged in is served by the model.
    void plug(unsigned port, std::shared_ptr<SimCh341a> chip = {});

    // A kernel driver bound to the interface, as the maker's parallel-port driver would be.
    void bindKernelDriver(const std::string &name);
    // Another program holds the interface: claiming it fails as usbfs says then.
    void setTaken(bool taken);
    // What libusb did to the interface.
    bool claimed() const;
    std::string kernelDriver() const;
    unsigned detaches() const;

private:
    static gboolean onIoctl(UMockdevIoctlBase *handler, UMockdevIoctlClient *client, gpointer self);
    void handle(UMockdevIoctlClient *client);
    void submit(UMockdevIoctlClient *client);
    void reap(UMockdevIoctlClient *client);
    void claim(UMockdevIoctlClient *client, bool disconnect);
    void driverIoctl(UMockdevIoctlClient *client);
    void getDriver(UMockdevIoctlClient *client);

    UMockdevTestbed *testbed_;
    UMockdevIoctlBase *handler_ = nullptr;
    std::shared_ptr<SimCh341a> chip_;
    mutable std::mutex mutex_;
    std::deque<unsigned long> reapable_;
    std::string kernelDriver_;
    std::string detachedDriver_;
    bool taken_ = false;
    bool claimed_ = false;
    unsigned detaches_ = 0;
};
