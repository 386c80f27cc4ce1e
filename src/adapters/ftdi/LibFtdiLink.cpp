#include "LibFtdiLink.h"

#include "FtdiMpsse.h"

#include <ftdi.h>
#include <libusb.h>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

constexpr unsigned char kLatencyMs = 1;
constexpr int kPollModemStatus = 0x05;

struct Found : LibFtdiLink::Board {
    libusb_device *device;
};

std::string locationOf(libusb_device *device)
{
    uint8_t ports[8];
    const int count = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string text = std::to_string(libusb_get_bus_number(device));
    for (int i = 0; i < count; ++i)
        text += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    return text;
}

std::string serialOf(ftdi_context *context, libusb_device *device)
{
    char serial[128] = {};
    if (ftdi_usb_get_strings2(context, device, nullptr, 0, nullptr, 0, serial, sizeof serial) < 0)
        return {};
    return serial;
}

std::vector<Found> plugged(ftdi_context *context)
{
    ftdi_device_list *list = nullptr;
    if (ftdi_usb_find_all(context, &list, 0, 0) < 0)
        throw UsbError(std::string("cannot list the USB devices: ") + ftdi_get_error_string(context));
    std::vector<Found> found;
    for (ftdi_device_list *at = list; at; at = at->next) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(at->dev, &descriptor) < 0)
            continue;
        if (const FtdiChip *chip = FtdiUsb::byProduct(descriptor.idProduct))
            found.push_back({{chip, locationOf(at->dev), serialOf(context, at->dev)}, libusb_ref_device(at->dev)});
    }
    ftdi_list_free(&list);
    return found;
}

bool matches(const Found &found, const FtdiAddress &address)
{
    return (address.serial.empty() || found.serial == address.serial)
           && (address.location.empty() || found.location == address.location);
}

// The one board the address names, or the failure that says why there is none.
Found choose(const std::vector<Found> &found, const FtdiAddress &address)
{
    std::vector<std::string> names;
    std::vector<const Found *> chosen;
    for (const Found &each : found) {
        names.push_back(each.text());
        if (matches(each, address))
            chosen.push_back(&each);
    }
    if (chosen.size() == 1)
        return *chosen.front();
    if (found.empty())
        throw UsbError("no FTDI board found (USB 0403:6014 FT232H, 0403:6010 FT2232H or 0403:6011 FT4232H): plug it "
                       "in; kavlet-cli adapters lists what is there");
    if (chosen.empty()) {
        const std::string what = address.serial.empty() ? address.location : "serial " + address.serial;
        throw UsbError("no FTDI board with " + what + " is plugged in; there is " + names.front()
                       + (names.size() > 1 ? " and more" : "") + ": name that one");
    }
    throw UsbError("several FTDI boards are plugged in (" + [&] {
        std::string list;
        for (const std::string &name : names)
            list += (list.empty() ? "" : ", ") + name;
        return list;
    }() + "): name one as ftdi:SERIAL or ftdi:LOCATION");
}

} // namespace

std::string LibFtdiLink::Board::text() const
{
    return chip->name + " at " + location + (serial.empty() ? "" : " (serial " + serial + ")");
}

std::vector<LibFtdiLink::Board> LibFtdiLink::boards()
{
    ftdi_context *context = ftdi_new();
    if (!context)
        throw UsbError("cannot start libftdi (out of memory or no libusb)");
    std::vector<Board> boards;
    try {
        for (const Found &each : plugged(context)) {
            boards.push_back(each);
            libusb_unref_device(each.device);
        }
    } catch (...) {
        ftdi_free(context);
        throw;
    }
    ftdi_free(context);
    return boards;
}

std::unique_ptr<LibFtdiLink> LibFtdiLink::open(const FtdiAddress &address)
{
    ftdi_context *context = ftdi_new();
    if (!context)
        throw UsbError("cannot start libftdi (out of memory or no libusb)");
    std::vector<Found> found;
    try {
        found = plugged(context);
        const Found board = choose(found, address);
        if (address.channel >= board.chip->mpsseChannels) {
            throw UsbError("the " + board.chip->name + " has an MPSSE on channel A"
                           + (board.chip->mpsseChannels > 1 ? " and B" : "") + " only; channel "
                           + FtdiUsb::channelLetter(address.channel) + " cannot drive SPI or I2C");
        }
        ftdi_set_interface(context, static_cast<ftdi_interface>(INTERFACE_A + address.channel));
        const UsbErrors errors(FtdiUsb::device(*board.chip, address.channel));
        const int opened = ftdi_usb_open_dev(context, board.device);
        if (opened == -5)
            throw errors.busy(board.location);
        // libusb_open failing is -4, a kernel driver that would not let go for want of rights -8.
        if (opened == -4 || opened == -8) {
            char node[32];
            std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(board.device),
                          libusb_get_device_address(board.device));
            if (opened == -8 || ::access(node, R_OK | W_OK) != 0)
                throw errors.permissionDenied(node, "");
        }
        if (opened < 0)
            throw errors.failed(board.location, "open", ftdi_get_error_string(context));
        std::unique_ptr<LibFtdiLink> link(new LibFtdiLink(context, *board.chip, address.channel, board.location, board.serial));
        for (Found &each : found)
            libusb_unref_device(each.device);
        found.clear();
        context = nullptr;
        link->enterMpsse();
        return link;
    } catch (...) {
        for (Found &each : found)
            libusb_unref_device(each.device);
        if (context)
            ftdi_free(context);
        throw;
    }
}

LibFtdiLink::LibFtdiLink(ftdi_context *context, const FtdiChip &chip, unsigned channel, std::string location,
                   std::string serial)
    : context_(context), chip_(chip), channel_(channel), location_(std::move(location)), serial_(std::move(serial)),
      errors_(FtdiUsb::device(chip, channel))
{
    context_->usb_read_timeout = static_cast<int>(kSlack.count());
    context_->usb_write_timeout = static_cast<int>(kSlack.count());
    // One IN transfer for a whole 64 KB answer rather than one per 4 KB: each costs a microframe.
    ftdi_read_data_set_chunksize(context_, 65536);
}

LibFtdiLink::~LibFtdiLink()
{
    // Leaves the pins as inputs again for whatever uses the channel next.
    ftdi_set_bitmode(context_, 0, BITMODE_RESET);
    ftdi_usb_close(context_);
    ftdi_free(context_);
}

void LibFtdiLink::enterMpsse()
{
    if (ftdi_set_latency_timer(context_, kLatencyMs) < 0 || ftdi_set_bitmode(context_, 0, BITMODE_RESET) < 0
        || ftdi_set_bitmode(context_, 0, BITMODE_MPSSE) < 0 || ftdi_tcioflush(context_) < 0)
        throw failure(-1, "enter MPSSE mode", kSlack);
    synchronise(errors_, location_);
}

void LibFtdiLink::write(const std::vector<uint8_t> &bytes)
{
    const int sent = ftdi_write_data(context_, bytes.data(), static_cast<int>(bytes.size()));
    if (sent != static_cast<int>(bytes.size()))
        throw failure(sent, "take the commands", std::chrono::milliseconds(context_->usb_write_timeout));
}

std::vector<uint8_t> LibFtdiLink::read(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<uint8_t> answer(count);
    std::size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (done < count) {
        // libftdi answers 0 for a packet that held only the status bytes.
        const int got = ftdi_read_data(context_, answer.data() + done, static_cast<int>(count - done));
        if (got < 0)
            throw failure(got, "answer", timeout);
        done += static_cast<std::size_t>(got);
        if (done < count && std::chrono::steady_clock::now() > deadline)
            throw errors_.timedOut(location_, timeout);
    }
    return answer;
}

void LibFtdiLink::pause(std::chrono::microseconds time)
{
    std::this_thread::sleep_for(time);
}

// libftdi passes libusb's code on for some failures and -1 for others: a poll of the modem
// status tells a board that is gone from one that is silent.
UsbError LibFtdiLink::failure(int code, const std::string &what, std::chrono::milliseconds timeout) const
{
    if (code != LIBUSB_ERROR_NO_DEVICE && code != LIBUSB_ERROR_TIMEOUT) {
        unsigned char status[2];
        code = libusb_control_transfer(context_->usb_dev, FTDI_DEVICE_IN_REQTYPE, kPollModemStatus, 0,
                                       static_cast<uint16_t>(context_->index), status, sizeof status, 100);
        if (code >= 0)
            return errors_.failed(location_, what, ftdi_get_error_string(context_));
    }
    if (code == LIBUSB_ERROR_NO_DEVICE)
        return errors_.unplugged(location_);
    return errors_.timedOut(location_, timeout);
}

std::string LibFtdiLink::name() const
{
    return chip_.name + " channel " + FtdiUsb::channelLetter(channel_) + " at " + location_
           + (serial_.empty() ? "" : " (serial " + serial_ + ")");
}
