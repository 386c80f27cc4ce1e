#include "UmockdevUsb.h"

#include "SimUsbDevice.h"
#include "UsbError.h"
#include "UsbfsTestbed.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Device and configuration descriptors as a CH341A reports them: vendor class, one interface
// with bulk endpoints 0x82 and 0x02 of 32 bytes and an interrupt endpoint 0x81 of 8.
const std::vector<guint8> kCh341aDescriptors = {
    0x12, 0x01, 0x10, 0x01, 0xFF, 0x00, 0x02, 0x08, 0x86, 0x1A, 0x12, 0x55, 0x04, 0x03, 0x00, 0x02, 0x00, 0x01,
    0x09, 0x02, 0x27, 0x00, 0x01, 0x01, 0x00, 0x80, 0x30,
    0x09, 0x04, 0x00, 0x00, 0x03, 0xFF, 0x01, 0x02, 0x00,
    0x07, 0x05, 0x82, 0x02, 0x20, 0x00, 0x00,
    0x07, 0x05, 0x02, 0x02, 0x20, 0x00, 0x00,
    0x07, 0x05, 0x81, 0x03, 0x08, 0x00, 0x01,
};

// High-speed CH347 descriptors: a device of composite class, its UART's CDC interfaces (an
// interrupt endpoint of 64 bytes, bulk endpoints of 512), then the vendor interface with bulk
// endpoints 0x06 and 0x86 of 512 bytes, as the captured descriptors of a CH347T in mode 1 show.
std::vector<guint8> ch347Descriptors(guint8 product, unsigned uarts)
{
    std::vector<guint8> interfaces;
    guint8 number = 0;
    const auto endpoint = [&](guint8 address, guint8 type, unsigned size) {
        interfaces.insert(interfaces.end(), {0x07, 0x05, address, type, static_cast<guint8>(size), static_cast<guint8>(size >> 8), 0x00});
    };
    for (unsigned uart = 0; uart < uarts; ++uart) {
        interfaces.insert(interfaces.end(), {0x09, 0x04, number++, 0x00, 0x01, 0x02, 0x02, 0x01, 0x00});
        endpoint(static_cast<guint8>(0x83 + 2 * uart), 0x03, 64);
        interfaces.insert(interfaces.end(), {0x09, 0x04, number++, 0x00, 0x02, 0x0A, 0x00, 0x00, 0x00});
        endpoint(static_cast<guint8>(0x04 + 2 * uart), 0x02, 512);
        endpoint(static_cast<guint8>(0x84 + 2 * uart), 0x02, 512);
    }
    interfaces.insert(interfaces.end(), {0x09, 0x04, number++, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00});
    endpoint(0x06, 0x02, 512);
    endpoint(0x86, 0x02, 512);
    const std::size_t total = 9 + interfaces.size();
    std::vector<guint8> descriptors = {0x12, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x86, 0x1A, product, 0x55,
                                       0x40, 0x01, 0x01, 0x02, 0x03, 0x01,
                                       0x09, 0x02, static_cast<guint8>(total), static_cast<guint8>(total >> 8), number,
                                       0x01, 0x00, 0x80, 0x64};
    descriptors.resize(descriptors.size() + interfaces.size());
    std::copy(interfaces.begin(), interfaces.end(), descriptors.end() - static_cast<std::ptrdiff_t>(interfaces.size()));
    return descriptors;
}

} // namespace

using namespace UsbfsTestbed;

bool UmockdevUsb::preloadOrRestart(char **argv)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("libumockdev-preload") != std::string::npos)
            return true;
    }
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload && std::strstr(preload, "libumockdev-preload")) {
        std::fprintf(stderr, "umockdev's preload library did not load: install the umockdev package\n");
        return false;
    }
    setenv("LD_PRELOAD", "libumockdev-preload.so.0", 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot start again with umockdev's preload library");
    return false;
}

UmockdevUsb::Device UmockdevUsb::ch341a()
{
    return {"1a86", "5512", "12", 0, 32, kCh341aDescriptors};
}

UmockdevUsb::Device UmockdevUsb::ch347t()
{
    return {"1a86", "55db", "480", 2, 512, ch347Descriptors(0xDB, 1)};
}

UmockdevUsb::Device UmockdevUsb::ch347f()
{
    return {"1a86", "55de", "480", 4, 512, ch347Descriptors(0xDE, 2)};
}

UmockdevUsb::UmockdevUsb(Device device) : device_(std::move(device)), testbed_(umockdev_testbed_new())
{
}

UmockdevUsb::~UmockdevUsb()
{
    g_object_unref(testbed_);
    if (handler_)
        g_object_unref(handler_);
}

void UmockdevUsb::plug(unsigned port, std::shared_ptr<SimUsbDevice> chip)
{
    const std::string node = addDevice(testbed_, port, device_.speed, device_.vendor, device_.product, device_.descriptors);
    if (handler_)
        return;
    chip_ = std::move(chip);
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), handler_, &error)) {
        const std::string message = error ? error->message : "no reason given";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot emulate " + std::string(node) + ": " + message);
    }
}

void UmockdevUsb::followRealTime()
{
    std::lock_guard<std::mutex> lock(mutex_);
    followRealTime_ = true;
    noteIdle();
}

void UmockdevUsb::catchUpWithRealTime()
{
    if (!idleSince_)
        return;
    chip_->pause(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - *idleSince_));
    idleSince_.reset();
}

void UmockdevUsb::noteIdle()
{
    if (followRealTime_ && outs_.empty() && ins_.empty())
        idleSince_ = std::chrono::steady_clock::now();
}

void UmockdevUsb::bindKernelDriver(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    kernelDriver_ = name;
}

void UmockdevUsb::setTaken(bool taken)
{
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ = taken;
}

bool UmockdevUsb::claimed() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return claimed_;
}

std::string UmockdevUsb::kernelDriver() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return kernelDriver_;
}

unsigned UmockdevUsb::detaches() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return detaches_;
}

// Runs on umockdev's worker thread while the test thread waits inside libusb.
gboolean UmockdevUsb::onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer self)
{
    auto *emulator = static_cast<UmockdevUsb *>(self);
    std::lock_guard<std::mutex> lock(emulator->mutex_);
    try {
        emulator->catchUpWithRealTime();
        emulator->handle(client);
    } catch (const std::exception &error) {
        g_printerr("usbfs emulation: %s\n", error.what());
        umockdev_ioctl_client_complete(client, -1, EIO);
    }
    emulator->noteIdle();
    return TRUE;
}

void UmockdevUsb::handle(UMockdevIoctlClient *client)
{
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES:
        // One URB per transfer, whatever its length.
        store(resolved(client, sizeof(guint32)).get(), 0, guint32{USBDEVFS_CAP_NO_PACKET_SIZE_LIM});
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    case USBDEVFS_GETDRIVER:
        return getDriver(client);
    case USBDEVFS_DISCONNECT_CLAIM:
        return claim(client, true);
    case USBDEVFS_CLAIMINTERFACE:
        return claim(client, false);
    case USBDEVFS_RELEASEINTERFACE:
        claimed_ = false;
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    case USBDEVFS_IOCTL:
        return driverIoctl(client);
    case USBDEVFS_SUBMITURB:
        return submit(client);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(client);
    case USBDEVFS_DISCARDURB:
        return discard(client);
    default:
        umockdev_ioctl_client_complete(client, -1, ENOTTY);
    }
}

void UmockdevUsb::getDriver(UMockdevIoctlClient *client)
{
    if (kernelDriver_.empty()) {
        umockdev_ioctl_client_complete(client, -1, ENODATA);
        return;
    }
    const Data data = resolved(client, sizeof(usbdevfs_getdriver));
    usbdevfs_getdriver answer{};
    std::memcpy(&answer, data->data, sizeof answer);
    std::strncpy(answer.driver, kernelDriver_.c_str(), sizeof answer.driver - 1);
    umockdev_ioctl_data_update(data.get(), 0, reinterpret_cast<guint8 *>(&answer), sizeof answer);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void UmockdevUsb::claim(UMockdevIoctlClient *client, bool disconnect)
{
    // Both requests start with the interface's number.
    const Data number = resolved(client, sizeof(unsigned int));
    if (*reinterpret_cast<const unsigned int *>(number->data) != device_.interface) {
        umockdev_ioctl_client_complete(client, -1, ENOENT);
        return;
    }
    if (taken_) {
        umockdev_ioctl_client_complete(client, -1, EBUSY);
        return;
    }
    if (!kernelDriver_.empty()) {
        if (!disconnect) {
            umockdev_ioctl_client_complete(client, -1, EBUSY);
            return;
        }
        detachedDriver_ = kernelDriver_;
        kernelDriver_.clear();
        ++detaches_;
    }
    claimed_ = true;
    umockdev_ioctl_client_complete(client, 0, 0);
}

void UmockdevUsb::driverIoctl(UMockdevIoctlClient *client)
{
    const Data data = resolved(client, sizeof(usbdevfs_ioctl));
    const auto *request = reinterpret_cast<const usbdevfs_ioctl *>(data->data);
    if (request->ioctl_code == static_cast<int>(USBDEVFS_CONNECT) && !detachedDriver_.empty()) {
        kernelDriver_ = detachedDriver_;
        detachedDriver_.clear();
    } else if (request->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT) && !kernelDriver_.empty()) {
        detachedDriver_ = kernelDriver_;
        kernelDriver_.clear();
        ++detaches_;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}

void UmockdevUsb::submit(UMockdevIoctlClient *client)
{
    Data urbData = resolved(client, sizeof(usbdevfs_urb));
    const usbdevfs_urb urb = *reinterpret_cast<const usbdevfs_urb *>(urbData->data);
    Data buffer = resolvedAt(urbData.get(), offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(urb.buffer_length));
    if (!chip_->pluggedIn()) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return;
    }
    std::deque<Urb> &pending = (urb.endpoint & 0x80) ? ins_ : outs_;
    pending.push_back(Urb{std::move(urbData), std::move(buffer), static_cast<std::size_t>(urb.buffer_length), 0});
    pump();
    umockdev_ioctl_client_complete(client, 0, 0);
}

// The chip's answers into the waiting IN URB and packets of the OUT URB into the chip, for as
// long as either moves. A chip gone ends both URBs as the kernel does then.
void UmockdevUsb::pump()
{
    try {
        while (fillIn() || feedOut()) {
        }
    } catch (const UsbError &) {
        if (chip_->pluggedIn())
            throw;
        while (!outs_.empty())
            finish(outs_, outs_.begin(), -ESHUTDOWN);
        while (!ins_.empty())
            finish(ins_, ins_.begin(), -ESHUTDOWN);
    }
}

bool UmockdevUsb::fillIn()
{
    if (ins_.empty())
        return false;
    const std::optional<std::vector<uint8_t>> packet = chip_->takeAnswer();
    if (!packet)
        return false;
    Urb &in = ins_.front();
    if (packet->size() > in.length - in.done) {
        finish(ins_, ins_.begin(), -EOVERFLOW);
        return true;
    }
    umockdev_ioctl_data_update(in.buffer.get(), in.done, const_cast<guint8 *>(packet->data()),
                               static_cast<gint>(packet->size()));
    in.done += packet->size();
    if (packet->size() < device_.packetSize || in.done == in.length)
        finish(ins_, ins_.begin(), 0);
    return true;
}

bool UmockdevUsb::feedOut()
{
    if (outs_.empty())
        return false;
    Urb &out = outs_.front();
    const std::size_t length = std::min(device_.packetSize, out.length - out.done);
    if (!chip_->takePacket(out.buffer->data + out.done, length))
        return false;
    out.done += length;
    if (out.done == out.length)
        finish(outs_, outs_.begin(), 0);
    return true;
}

void UmockdevUsb::finish(std::deque<Urb> &urbs, std::deque<Urb>::iterator urb, int status)
{
    store(urb->urb.get(), offsetof(usbdevfs_urb, status), status);
    store(urb->urb.get(), offsetof(usbdevfs_urb, actual_length), static_cast<int>(urb->done));
    reapable_.push_back(std::move(urb->urb));
    urbs.erase(urb);
}

void UmockdevUsb::discard(UMockdevIoctlClient *client)
{
    const auto address = *reinterpret_cast<const unsigned long *>(umockdev_ioctl_client_get_arg(client)->data);
    for (std::deque<Urb> *urbs : {&outs_, &ins_}) {
        for (auto urb = urbs->begin(); urb != urbs->end(); ++urb) {
            if (urb->urb->client_addr == address) {
                finish(*urbs, urb, -ECONNRESET);
                umockdev_ioctl_client_complete(client, 0, 0);
                return;
            }
        }
    }
    umockdev_ioctl_client_complete(client, -1, EINVAL);
}

void UmockdevUsb::reap(UMockdevIoctlClient *client)
{
    if (reapable_.empty()) {
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    const Data pointer = resolved(client, sizeof(void *));
    umockdev_ioctl_data_set_ptr(pointer.get(), 0, reapable_.front().get());
    reapable_.pop_front();
    umockdev_ioctl_client_complete(client, 0, 0);
}
