#include "LibusbBulkPipe.h"


#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <grp.h>
#include <sys/stat.h>

namespace {

libusb_context *newContext()
{
    libusb_context *context = nullptr;
    const int rc = libusb_init(&context);
    if (rc != 0)
        throw UsbError(std::string("cannot start libusb: ") + libusb_strerror(rc));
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

bool isOne(libusb_device *candidate, const UsbDevice &device)
{
    libusb_device_descriptor descriptor{};
    return libusb_get_device_descriptor(candidate, &descriptor) == 0 && descriptor.idVendor == device.vendor
           && descriptor.idProduct == device.product;
}

libusb_transfer *newTransfer()
{
    libusb_transfer *transfer = libusb_alloc_transfer(0);
    if (!transfer)
        throw std::bad_alloc();
    return transfer;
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

std::vector<std::string> LibusbBulkPipe::list(const UsbDevice &device)
{
    libusb_context *context = newContext();
    std::vector<std::string> found;
    {
        DeviceList list(context);
        for (ssize_t i = 0; i < list.count; ++i) {
            if (isOne(list.devices[i], device))
                found.push_back(locationOf(list.devices[i]));
        }
    }
    libusb_exit(context);
    return found;
}

LibusbBulkPipe::LibusbBulkPipe(const UsbDevice &device, const std::string &location)
    : device_(device), errors_(device)
{
    try {
        context_ = newContext();
        open(location);
        claim();
        for (Slots *slots : {&outs_, &ins_}) {
            for (Slot &slot : *slots)
                slot.transfer = newTransfer();
        }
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
    if (handle_)
        cancel();
    for (Slots *slots : {&outs_, &ins_}) {
        for (Slot &slot : *slots) {
            // One still held by the device cannot be freed.
            if (slot.transfer && !slot.busy)
                libusb_free_transfer(slot.transfer);
            slot.transfer = nullptr;
        }
    }
    if (claimed_)
        libusb_release_interface(handle_, device_.interface);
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
        if (!isOne(list.devices[i], device_))
            continue;
        found.push_back(locationOf(list.devices[i]));
        if (location.empty() || found.back() == location)
            chosen = list.devices[i];
    }
    if (found.empty())
        throw errors_.notFound();
    if (!chosen)
        throw errors_.notAt(location, found);
    if (location.empty() && found.size() > 1)
        throw errors_.several(found);
    location_ = locationOf(chosen);
    node_ = nodeOf(chosen);
    const int rc = libusb_open(chosen, &handle_);
    if (rc != 0)
        throw error(rc, "open it");
}
void LibusbBulkPipe::claim()
{
    // Takes the interface from a kernel driver for as long as we hold it; where libusb cannot
    // do that, claiming reports the driver as busy.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    const int rc = libusb_claim_interface(handle_, device_.interface);
    if (rc != 0)
        throw error(rc, "claim its interface");
    claimed_ = true;
}

void LibusbBulkPipe::submit(Slots &slots, unsigned char endpoint, std::vector<uint8_t> buffer)
{
    const auto free = std::find_if(slots.begin(), slots.end(), [](const Slot &slot) { return !slot.busy; });
    if (free == slots.end())
        throw std::logic_error("more transfers one way than the pipe queues");
    Slot &slot = *free;
    slot.buffer = std::move(buffer);
    // No libusb timeout: wait() keeps the time and cancels.
    libusb_fill_bulk_transfer(slot.transfer, handle_, endpoint, slot.buffer.data(), static_cast<int>(slot.buffer.size()),
                              onDone, this, 0);
    const int rc = libusb_submit_transfer(slot.transfer);
    if (rc != 0)
        throw error(rc, endpoint == device_.inEndpoint ? "answer" : "take the commands");
    slot.busy = true;
}

void LibusbBulkPipe::startOut(const std::vector<uint8_t> &data)
{
    submit(outs_, device_.outEndpoint, data);
}

void LibusbBulkPipe::startIn(std::size_t length)
{
    submit(ins_, device_.inEndpoint, std::vector<uint8_t>(length));
}

LibusbBulkPipe::Slot &LibusbBulkPipe::slotOf(libusb_transfer *transfer)
{
    for (Slots *slots : {&outs_, &ins_}) {
        for (Slot &slot : *slots) {
            if (slot.transfer == transfer)
                return slot;
        }
    }
    throw std::logic_error("a transfer the pipe does not own");
}

bool LibusbBulkPipe::anyBusy() const
{
    const auto busy = [](const Slot &slot) { return slot.busy; };
    return std::any_of(outs_.begin(), outs_.end(), busy) || std::any_of(ins_.begin(), ins_.end(), busy);
}

void LibusbBulkPipe::onDone(libusb_transfer *transfer)
{
    static_cast<LibusbBulkPipe *>(transfer->user_data)->done_.push_back(transfer);
}

void LibusbBulkPipe::handleEvents(std::chrono::microseconds timeout)
{
    timeval tv{static_cast<time_t>(timeout.count() / 1000000), static_cast<suseconds_t>(timeout.count() % 1000000)};
    const int rc = libusb_handle_events_timeout_completed(context_, &tv, nullptr);
    if (rc != 0 && rc != LIBUSB_ERROR_INTERRUPTED)
        throw error(rc, "answer");
}

std::optional<UsbBulkPipe::Completion> LibusbBulkPipe::wait(std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + timeout;
    while (done_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        handleEvents(left);
    }
    libusb_transfer *transfer = done_.front();
    done_.pop_front();
    return finish(transfer);
}

UsbBulkPipe::Completion LibusbBulkPipe::finish(libusb_transfer *transfer)
{
    Slot &slot = slotOf(transfer);
    const bool in = transfer->endpoint == device_.inEndpoint;
    slot.busy = false;
    const char *what = in ? "answer" : "take the commands";
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        break;
    case LIBUSB_TRANSFER_NO_DEVICE:
        throw errors_.unplugged(location_);
    case LIBUSB_TRANSFER_STALL:
        throw errors_.failed(location_, what, "the endpoint stalled");
    case LIBUSB_TRANSFER_OVERFLOW:
        throw errors_.failed(location_, what, "it sent more than was asked for");
    default:
        throw errors_.failed(location_, what, "the transfer failed");
    }
    const auto actual = static_cast<std::size_t>(transfer->actual_length);
    if (in)
        return {true, std::vector<uint8_t>(slot.buffer.begin(), slot.buffer.begin() + static_cast<std::ptrdiff_t>(actual))};
    if (actual != slot.buffer.size())
        throw errors_.failed(location_, what,
                                   "it took " + std::to_string(actual) + " of " + std::to_string(slot.buffer.size()) + " bytes");
    return {false, {}};
}

void LibusbBulkPipe::cancel()
{
    forgetDone();
    for (Slots *slots : {&outs_, &ins_}) {
        for (Slot &slot : *slots) {
            if (slot.busy)
                libusb_cancel_transfer(slot.transfer);
        }
    }
    // A cancelled transfer is the device's until libusb hands it back; one the device never lets
    // go of is left to libusb_exit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (anyBusy() && std::chrono::steady_clock::now() < deadline) {
        try {
            handleEvents(std::chrono::milliseconds(100));
        } catch (const UsbError &) {
            return;
        }
        forgetDone();
    }
}

void LibusbBulkPipe::forgetDone()
{
    for (libusb_transfer *transfer : done_)
        slotOf(transfer).busy = false;
    done_.clear();
}

UsbError LibusbBulkPipe::error(int code, const std::string &what) const
{
    return error(errors_, code, location_, what, node_);
}

UsbError LibusbBulkPipe::error(const UsbErrors &errors, int code, const std::string &location, const std::string &what,
                               const std::string &node)
{
    switch (code) {
    case LIBUSB_ERROR_ACCESS:
        return errors.permissionDenied(node.empty() ? location : node, groupOf(node));
    case LIBUSB_ERROR_BUSY:
        return errors.busy(location);
    case LIBUSB_ERROR_NO_DEVICE:
        return errors.unplugged(location);
    default:
        return errors.failed(location, what, libusb_strerror(code));
    }
}
