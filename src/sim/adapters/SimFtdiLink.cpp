#include "SimFtdiLink.h"

#include "SimFtdi.h"

#include <algorithm>

namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kReset = 0x00, kSetLatency = 0x09, kSetBitMode = 0x0B;
constexpr uint16_t kMpsseMode = 0x0200;
const char *const kLocation = "simulated USB";

} // namespace

SimFtdiLink::SimFtdiLink(std::shared_ptr<SimFtdi> board, unsigned channel)
    : board_(std::move(board)), channel_(channel), errors_(FtdiUsb::device(board_->chip(), channel))
{
    if (channel_ >= board_->chip().mpsseChannels)
        throw UsbError("the simulated " + board_->chip().name + " has no MPSSE on channel "
                       + FtdiUsb::channelLetter(channel_));
    request(kReset, 0);
    request(kSetLatency, 1);
    request(kSetBitMode, 0);
    request(kSetBitMode, kMpsseMode);
    synchronise(errors_, kLocation);
}

void SimFtdiLink::request(uint8_t request, uint16_t value)
{
    try {
        if (!board_->control(kVendorOut, request, value, static_cast<uint16_t>(channel_ + 1), 0))
            throw errors_.timedOut(kLocation, kSlack);
    } catch (const UsbError &) {
        if (!board_->pluggedIn())
            throw errors_.unplugged(kLocation);
        throw;
    }
}

void SimFtdiLink::write(const std::vector<uint8_t> &bytes)
{
    const UsbDevice device = FtdiUsb::device(board_->chip(), channel_);
    try {
        board_->startTransfer();
        for (std::size_t at = 0; at < bytes.size(); at += FtdiUsb::kPacketSize) {
            const std::size_t length = std::min(FtdiUsb::kPacketSize, bytes.size() - at);
            // Nothing reads while this writes: a refused packet would wait for ever.
            if (!board_->takeOut(device.outEndpoint, bytes.data() + at, length))
                throw errors_.timedOut(kLocation, kSlack);
        }
    } catch (const UsbError &) {
        if (!board_->pluggedIn())
            throw errors_.unplugged(kLocation);
        throw;
    }
}

std::vector<uint8_t> SimFtdiLink::read(std::size_t count, std::chrono::milliseconds timeout)
{
    const UsbDevice device = FtdiUsb::device(board_->chip(), channel_);
    const uint64_t deadline = nowNs() + static_cast<uint64_t>(std::chrono::nanoseconds(timeout).count());
    std::vector<uint8_t> answer;
    answer.swap(early_);
    try {
        while (answer.size() < count) {
            board_->startTransfer();
            const std::optional<std::vector<uint8_t>> packet = board_->takeIn(device.inEndpoint);
            if (!packet || (packet->size() == FtdiUsb::kStatusBytes && nowNs() > deadline))
                throw errors_.timedOut(kLocation, timeout);
            answer.insert(answer.end(), packet->begin() + FtdiUsb::kStatusBytes, packet->end());
        }
    } catch (const UsbError &) {
        if (!board_->pluggedIn())
            throw errors_.unplugged(kLocation);
        throw;
    }
    early_.assign(answer.begin() + static_cast<std::ptrdiff_t>(std::min(count, answer.size())), answer.end());
    answer.resize(count);
    return answer;
}

void SimFtdiLink::pause(std::chrono::microseconds time)
{
    board_->pause(time);
}

const FtdiChip &SimFtdiLink::chip() const
{
    return board_->chip();
}

std::string SimFtdiLink::name() const
{
    return board_->chip().name + " channel " + FtdiUsb::channelLetter(channel_) + " (simulated)";
}

uint64_t SimFtdiLink::nowNs() const
{
    return board_->channel(channel_).nowNs();
}
