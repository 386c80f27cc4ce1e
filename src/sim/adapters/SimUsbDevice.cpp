#include "SimUsbDevice.h"

#include "SimByteBus.h"
#include "UsbErrors.h"

#include <algorithm>
#include <stdexcept>

SimUsbDevice::SimUsbDevice(std::shared_ptr<SimByteBus> clock, const UsbErrors &errors, Endpoints endpoints)
    : clock_(std::move(clock)), errors_(errors), endpoints_(endpoints)
{
}

std::chrono::microseconds SimUsbDevice::elapsed() const
{
    return std::chrono::microseconds(clock_->nowUs());
}

void SimUsbDevice::pause(std::chrono::microseconds time)
{
    clock_->advance(static_cast<uint64_t>(time.count()));
}

void SimUsbDevice::fault(const std::string &what)
{
    faults_.push_back(what);
}

void SimUsbDevice::elapsePicoseconds(uint64_t picoseconds)
{
    picoseconds_ += picoseconds;
    clock_->advance(picoseconds_ / 1'000'000);
    picoseconds_ %= 1'000'000;
}

uint64_t SimUsbDevice::nowNs() const
{
    return clock_->nowUs() * 1000u + picoseconds_ / 1000u;
}

uint64_t SimUsbDevice::latencyUs() const
{
    return static_cast<uint64_t>(endpoints_.transferLatency.count());
}

void SimUsbDevice::startOut(const std::vector<uint8_t> &data)
{
    if (!pluggedIn())
        throw errors_.unplugged(location());
    if (outs_.size() >= kQueue)
        throw std::logic_error("more OUT transfers than the pipe queues");
    ++outTransfers_;
    outs_.push_back(OutTransfer{data, 0, clock_->nowUs()});
}

void SimUsbDevice::startIn(std::size_t length)
{
    if (!pluggedIn())
        throw errors_.unplugged(location());
    if (ins_.size() >= kQueue)
        throw std::logic_error("more IN transfers than the pipe queues");
    ++inTransfers_;
    ins_.push_back(InTransfer{length, {}, clock_->nowUs()});
}

void SimUsbDevice::cancel()
{
    outs_.clear();
    ins_.clear();
    done_.clear();
}

std::optional<UsbBulkPipe::Completion> SimUsbDevice::wait(std::chrono::milliseconds timeout)
{
    const uint64_t limitUs = clock_->nowUs() + static_cast<uint64_t>(timeout.count()) * 1000;
    // Each way completes in order, so the earliest of all is the one the host sees first.
    const auto earliest = [this] {
        return std::min_element(done_.begin(), done_.end(), [](const Done &a, const Done &b) { return a.atUs < b.atUs; });
    };
    while ((done_.empty() || earliest()->atUs > clock_->nowUs()) && clock_->nowUs() < limitUs && step()) {
    }
    if (done_.empty() || earliest()->atUs > limitUs) {
        clock_->setNowUs(std::max(clock_->nowUs(), limitUs));
        return std::nullopt;
    }
    const auto first = earliest();
    Done done = std::move(*first);
    done_.erase(first);
    clock_->setNowUs(std::max(clock_->nowUs(), done.atUs));
    return std::move(done.completion);
}

// One thing the device and the host controller can do next; false when neither can move.
bool SimUsbDevice::step()
{
    if (!pluggedIn() && (!ins_.empty() || !outs_.empty()))
        throw errors_.unplugged(location());
    return fillIn() || goOn() || feedOut();
}

bool SimUsbDevice::fillIn()
{
    if (ins_.empty() || answers_.empty())
        return false;
    InTransfer &in = ins_.front();
    clock_->setNowUs(std::max(clock_->nowUs(), in.startUs + latencyUs()));
    if (answers_.front().size() > in.length - in.data.size())
        throw errors_.failed(location(), "answer", "Overflow");
    const std::vector<uint8_t> packet = *takeAnswer();
    in.data.insert(in.data.end(), packet.begin(), packet.end());
    if (packet.size() < endpoints_.packet || in.data.size() == in.length) {
        complete({true, std::move(in.data)}, in.startUs);
        ins_.pop_front();
    }
    return true;
}

bool SimUsbDevice::goOn()
{
    return packetsToStall_ != 0 && roomForAnswer() && working() && resume();
}

bool SimUsbDevice::feedOut()
{
    if (outs_.empty())
        return false;
    OutTransfer &out = outs_.front();
    clock_->setNowUs(std::max(clock_->nowUs(), out.startUs + latencyUs()));
    const std::size_t length = std::min(endpoints_.packet, out.data.size() - out.next);
    if (!takePacket(out.data.data() + out.next, length))
        return false;
    out.next += length;
    if (out.next >= out.data.size()) {
        complete({false, {}}, out.startUs);
        outs_.pop_front();
    }
    return true;
}

void SimUsbDevice::complete(Completion completion, uint64_t startUs)
{
    done_.push_back({std::move(completion), std::max(clock_->nowUs(), startUs + latencyUs())});
}

bool SimUsbDevice::takePacket(const uint8_t *packet, std::size_t length)
{
    if (!pluggedIn())
        throw errors_.unplugged(location());
    if (packetsToStall_ == 0 || !roomForAnswer() || working())
        return false;
    --packetsLeft_;
    --packetsToStall_;
    ++outPackets_;
    runPacket(packet, length);
    return true;
}

std::optional<std::vector<uint8_t>> SimUsbDevice::takeAnswer()
{
    while (answers_.empty() && goOn()) {
    }
    if (answers_.empty())
        return std::nullopt;
    std::vector<uint8_t> packet = std::move(answers_.front());
    answers_.pop_front();
    ++inPackets_;
    return packet;
}

void SimUsbDevice::answer(std::vector<uint8_t> packet)
{
    answers_.push_back(std::move(packet));
}

bool SimUsbDevice::roomForAnswer() const
{
    return answers_.size() < endpoints_.heldAnswers;
}
