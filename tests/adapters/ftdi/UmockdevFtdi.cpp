#include "UmockdevFtdi.h"

#include "SimFtdi.h"
#include "UsbError.h"
#include "UsbfsTestbed.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t kSetup = 8;
constexpr uint8_t kGetDescriptor = 0x06, kStringDescriptor = 0x03;

void complete(UMockdevIoctlClient *client, int result, int error = 0)
{
    umockdev_ioctl_client_complete(client, result, error);
}

// A string descriptor in UTF-16LE; index 0 lists US English alone.
std::vector<uint8_t> stringDescriptor(const SimFtdi &model, unsigned index)
{
    if (index == 0)
        return {0x04, kStringDescriptor, 0x09, 0x04};
    const std::string text = model.text(index);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(2 + 2 * text.size()), kStringDescriptor};
    for (char c : text)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
    return bytes;
}

} // namespace

using namespace UsbfsTestbed;

UmockdevFtdi::UmockdevFtdi() : testbed_(umockdev_testbed_new())
{
}

UmockdevFtdi::~UmockdevFtdi()
{
    g_object_unref(testbed_);
    for (const auto &board : boards_)
        g_object_unref(board->handler);
}

void UmockdevFtdi::plug(unsigned port, std::shared_ptr<SimFtdi> model)
{
    char product[8];
    std::snprintf(product, sizeof product, "%04x", model->chip().product);
    const std::string node = addDevice(testbed_, port, "480", "0403", product, model->descriptors());
    auto board = std::make_unique<Board>(Board{this, std::move(model), umockdev_ioctl_base_new(), {}, {}, {}});
    g_signal_connect(board->handler, "handle-ioctl", G_CALLBACK(onIoctl), board.get());
    GError *error = nullptr;
    if (!umockdev_testbed_attach_ioctl(testbed_, node.c_str(), board->handler, &error)) {
        const std::string message = error ? error->message : "no reason given";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot emulate " + node + ": " + message);
    }
    boards_.push_back(std::move(board));
}

std::string UmockdevFtdi::root() const
{
    gchar *root = umockdev_testbed_get_root_dir(testbed_);
    const std::string text = root;
    g_free(root);
    return text;
}

void UmockdevFtdi::followRealTime(bool follow)
{
    std::lock_guard<std::mutex> lock(mutex_);
    followRealTime_ = follow;
    for (const auto &board : boards_)
        board->idleSince.reset();
}

// Runs on umockdev's worker thread while the test thread waits inside libusb.
gboolean UmockdevFtdi::onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer data)
{
    Board &board = *static_cast<Board *>(data);
    std::lock_guard<std::mutex> lock(board.owner->mutex_);
    if (board.idleSince) {
        board.model->pause(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                                  - *board.idleSince));
        board.idleSince.reset();
    }
    try {
        board.owner->handle(board, client);
    } catch (const std::exception &error) {
        g_printerr("usbfs emulation: %s\n", error.what());
        complete(client, -1, EIO);
    }
    if (board.urbs.empty() && board.owner->followRealTime_)
        board.idleSince = std::chrono::steady_clock::now();
    return TRUE;
}

void UmockdevFtdi::handle(Board &board, UMockdevIoctlClient *client)
{
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES:
        store(resolvedAt(umockdev_ioctl_client_get_arg(client), 0, sizeof(guint32)).get(), 0,
              guint32{USBDEVFS_CAP_NO_PACKET_SIZE_LIM});
        return complete(client, 0);
    case USBDEVFS_GETDRIVER:
        // No ftdi_sio bound: the testbed has no kernel drivers.
        return complete(client, -1, ENODATA);
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_DISCONNECT_CLAIM:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_IOCTL:
        return complete(client, board.model->pluggedIn() ? 0 : -1, board.model->pluggedIn() ? 0 : ENODEV);
    case USBDEVFS_SUBMITURB:
        return submit(board, client);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(board, client);
    case USBDEVFS_DISCARDURB:
        return discard(board, client);
    default:
        complete(client, -1, ENOTTY);
    }
}

void UmockdevFtdi::submit(Board &board, UMockdevIoctlClient *client)
{
    Data urbData = resolvedAt(umockdev_ioctl_client_get_arg(client), 0, sizeof(usbdevfs_urb));
    const usbdevfs_urb urb = *reinterpret_cast<const usbdevfs_urb *>(urbData->data);
    Data buffer = resolvedAt(urbData.get(), offsetof(usbdevfs_urb, buffer), static_cast<std::size_t>(urb.buffer_length));
    if (!board.model->pluggedIn())
        return complete(client, -1, ENODEV);
    Transfer pending{{std::move(urbData), std::move(buffer), static_cast<std::size_t>(urb.buffer_length), 0},
                     urb.endpoint, false};
    if (urb.type == USBDEVFS_URB_TYPE_CONTROL) {
        board.urbs.push_back(std::move(pending));
        control(board, board.urbs.back());
    } else {
        board.model->startTransfer();
        board.urbs.push_back(std::move(pending));
        pump(board);
    }
    complete(client, 0);
}

void UmockdevFtdi::control(Board &board, Transfer &urb)
{
    const uint8_t *setup = urb.buffer->data;
    const uint16_t value = static_cast<uint16_t>(setup[2] | setup[3] << 8);
    const uint16_t index = static_cast<uint16_t>(setup[4] | setup[5] << 8);
    const uint16_t length = static_cast<uint16_t>(setup[6] | setup[7] << 8);
    std::optional<std::vector<uint8_t>> in;
    try {
        if (setup[0] == 0x80 && setup[1] == kGetDescriptor && (value >> 8) == kStringDescriptor)
            in = stringDescriptor(*board.model, value & 0xFF);
        else
            in = board.model->control(setup[0], setup[1], value, index, length);
    } catch (const UsbError &) {
        return finish(board, board.urbs.size() - 1, -ESHUTDOWN);
    }
    if (!in)
        return finish(board, board.urbs.size() - 1, -EPIPE);
    in->resize(std::min<std::size_t>(in->size(), length));
    if (setup[0] & 0x80) {
        umockdev_ioctl_data_update(urb.buffer.get(), kSetup, in->data(), static_cast<gint>(in->size()));
        urb.done = in->size();
    } else {
        urb.done = length;
    }
    finish(board, board.urbs.size() - 1, 0);
}

// Moves every bulk URB on as far as the model lets it; a board gone ends them all as the
// kernel does then.
void UmockdevFtdi::pump(Board &board)
{
    try {
        bool moved = true;
        while (moved) {
            moved = false;
            for (std::size_t at = 0; at < board.urbs.size(); ++at) {
                if (step(board, board.urbs[at])) {
                    moved = true;
                    const Transfer &urb = board.urbs[at];
                    if (urb.done == urb.length || urb.ended)
                        finish(board, at, 0);
                    break;
                }
            }
        }
    } catch (const UsbError &) {
        while (!board.urbs.empty())
            finish(board, 0, -ESHUTDOWN);
    }
}

bool UmockdevFtdi::step(Board &board, Transfer &urb)
{
    if (urb.endpoint & 0x80) {
        const std::optional<std::vector<uint8_t>> packet = board.model->takeIn(urb.endpoint);
        if (!packet)
            return false;
        const std::size_t room = urb.length - urb.done;
        umockdev_ioctl_data_update(urb.buffer.get(), urb.done, const_cast<guint8 *>(packet->data()),
                                   static_cast<gint>(std::min(room, packet->size())));
        urb.done += std::min(room, packet->size());
        urb.ended = packet->size() < FtdiUsb::kPacketSize;
        return true;
    }
    const std::size_t length = std::min(FtdiUsb::kPacketSize, urb.length - urb.done);
    if (!board.model->takeOut(urb.endpoint, urb.buffer->data + urb.done, length))
        return false;
    urb.done += length;
    return true;
}

void UmockdevFtdi::finish(Board &board, std::size_t at, int status)
{
    Transfer &urb = board.urbs[at];
    store(urb.urb.get(), offsetof(usbdevfs_urb, status), status);
    store(urb.urb.get(), offsetof(usbdevfs_urb, actual_length), static_cast<int>(urb.done));
    board.reapable.push_back(std::move(urb.urb));
    board.urbs.erase(board.urbs.begin() + static_cast<std::ptrdiff_t>(at));
}

void UmockdevFtdi::discard(Board &board, UMockdevIoctlClient *client)
{
    const auto address = *reinterpret_cast<const unsigned long *>(umockdev_ioctl_client_get_arg(client)->data);
    for (std::size_t at = 0; at < board.urbs.size(); ++at) {
        if (board.urbs[at].urb->client_addr == address) {
            finish(board, at, -ECONNRESET);
            return complete(client, 0);
        }
    }
    complete(client, -1, EINVAL);
}

void UmockdevFtdi::reap(Board &board, UMockdevIoctlClient *client)
{
    if (board.reapable.empty())
        return complete(client, -1, EAGAIN);
    const Data pointer = resolvedAt(umockdev_ioctl_client_get_arg(client), 0, sizeof(void *));
    umockdev_ioctl_data_set_ptr(pointer.get(), 0, board.reapable.front().get());
    board.reapable.pop_front();
    complete(client, 0);
}
