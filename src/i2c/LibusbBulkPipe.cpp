#include "LibusbBulkPipe.h"

#include "Ch341aErrors.h"

#include <libusb.h>

#include <cstdio>
#include <grp.h>
#include <sys/stat.h>

namespace {

constexpr unsigned char kOutEndpoint = 0x02;
constexpr unsigned char kInEndpoint = 0x82;
constexpr int kInterface = 0;

libusb_context *newContext()
{
    libusb_context *context = nullptr;
    const int rc = libusb_init(&context);
    if (rc != 0)
        throw I2cError(std::string("cannot start libusb: ") + libusb_strerror(rc));
    return context;
}

// The devices on the bus, freed on every path out.
struct DeviceList {
    explicit DeviceList(libusb_context *context) : count(libusb_get_device_list(context, &devices)) {}
    ~DeviceList()
    {
        if (devices)
            libusb_free_device_list(devices, 1);
    }
    DeviceList(const DeviceList &) = delete;
    DeviceList &operator=(const DeviceList &) = delete;

    libusb_device **devices = nullptr;
    ssize_t count;
};

bool isCh341a(libusb_device *device)
{
    libusb_device_descriptor descriptor{};
    return libusb_get_device_descriptor(device, &descriptor) == 0
           && descriptor.idVendor == LibusbBulkPipe::kVendor && descriptor.idProduct == LibusbBulkPipe::kProduct;
}

std::string locationOf(libusb_device *device)
{
    uint8_t ports[8];
    const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string text = "bus " + std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < depth; ++i)
        text += (i == 0 ? " port " : ".") + std::to_string(ports[i]);
    return text;
}

std::string nodeOf(libusb_device *device)
{
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                  libusb_get_device_address(device));
    return node;
}

std::string groupOf(const std::string &node)
{
    struct stat status {};
    if (node.empty() || ::stat(node.c_str(), &status) != 0)
        return {};
    const group *owner = ::getgrgid(status.st_gid);
    return owner ? owner->gr_name : std::string();
}

} // namespace

std::vector<std::string> LibusbBulkPipe::list()
{
    libusb_context *context = newContext();
    std::vector<std::string> found;
    {
        DeviceList list(context);
        for (ssize_t i = 0; i < list.count; ++i) {
            if (isCh341a(list.devices[i]))
                found.push_back(locationOf(list.devices[i]));
        }
    }
    libusb_exit(context);
    return found;
}

LibusbBulkPipe::LibusbBulkPipe(const std::string &location)
{
    try {
        context_ = newContext();
        open(location);
        claim();
    } catch (...) {
        close();
        throw;
    }
}

LibusbBulkPipe::~LibusbBulkPipe()
{
    close();
}

void LibusbBulkPipe::close()
{
    if (claimed_)
        libusb_release_interface(handle_, kInterface);
    claimed_ = false;
    if (handle_)
        libusb_close(handle_);
    handle_ = nullptr;
    if (context_)
        libusb_exit(context_);
    context_ = nullptr;
}

void LibusbBulkPipe::open(const std::string &location)
{
    DeviceList list(context_);
    std::vector<std::string> found;
    libusb_device *chosen = nullptr;
    for (ssize_t i = 0; i < list.count; ++i) {
        if (!isCh341a(list.devices[i]))
            continue;
        found.push_back(locationOf(list.devices[i]));
        if (location.empty() || found.back() == location)
            chosen = list.devices[i];
    }
    if (found.empty())
        throw Ch341aErrors::notFound();
    if (!chosen)
        throw Ch341aErrors::notAt(location, found);
    if (location.empty() && found.size() > 1)
        throw Ch341aErrors::several(found);
    location_ = locationOf(chosen);
    node_ = nodeOf(chosen);
    const int rc = libusb_open(chosen, &handle_);
    if (rc != 0)
        throw error(rc, location_, "open it", node_);
}
void LibusbBulkPipe::claim()
{
    // Takes the interface from a kernel driver for as long as we hold it; where libusb cannot
    // do that, claiming reports the driver as busy.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    const int rc = libusb_claim_interface(handle_, kInterface);
    if (rc != 0)
        throw error(rc, location_, "claim its interface", node_);
    claimed_ = true;
}

void LibusbBulkPipe::bulkOut(const uint8_t *data, std::size_t length, std::chrono::milliseconds timeout)
{
    int sent = 0;
    // libusb only reads an OUT buffer.
    const int rc = libusb_bulk_transfer(handle_, kOutEndpoint, const_cast<uint8_t *>(data), static_cast<int>(length),
                                        &sent, static_cast<unsigned>(timeout.count()));
    if (rc == LIBUSB_ERROR_TIMEOUT)
        throw Ch341aErrors::timedOut(location_, timeout);
    if (rc != 0)
        throw error(rc, location_, "take the commands", node_);
    if (static_cast<std::size_t>(sent) != length)
        throw Ch341aErrors::failed(location_, "take the commands",
                                   "it took " + std::to_string(sent) + " of " + std::to_string(length) + " bytes");
}

std::size_t LibusbBulkPipe::bulkIn(uint8_t *data, std::size_t length, std::chrono::milliseconds timeout)
{
    int got = 0;
    const int rc = libusb_bulk_transfer(handle_, kInEndpoint, data, static_cast<int>(length), &got,
                                        static_cast<unsigned>(timeout.count()));
    if (rc == LIBUSB_ERROR_TIMEOUT)
        throw Ch341aErrors::timedOut(location_, timeout);
    if (rc != 0)
        throw error(rc, location_, "answer", node_);
    return static_cast<std::size_t>(got);
}

I2cError LibusbBulkPipe::error(int code, const std::string &location, const std::string &what, const std::string &node)
{
    switch (code) {
    case LIBUSB_ERROR_ACCESS:
        return Ch341aErrors::permissionDenied(node.empty() ? location : node, groupOf(node));
    case LIBUSB_ERROR_BUSY:
        return Ch341aErrors::busy(location);
    case LIBUSB_ERROR_NO_DEVICE:
        return Ch341aErrors::unplugged(location);
    default:
        return Ch341aErrors::failed(location, what, libusb_strerror(code));
    }
}
