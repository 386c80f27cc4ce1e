#include "Ch347SpiMaster.h"

#include "Ch347Exchange.h"
#include "Ch347Frames.h"
#include "SpiError.h"
#include "UsbBulkPipe.h"

#include <algorithm>

namespace {

// Chip select stays high at least this long between commands (datasheets ask for 50-500 ns).
constexpr std::chrono::microseconds kDeselected{1};
// A generous time per frame on the device besides its SPI bytes.
constexpr std::chrono::microseconds kFrameBudget{100};

} // namespace

struct Ch347SpiMaster::Segment {
    Ch347Frames frames;
    // Where each command's read bytes start in the data answered.
    std::vector<std::size_t> readsAt;
    std::chrono::microseconds deviceWaits{0};
    std::chrono::microseconds hostWait{0};
};

Ch347SpiMaster::Ch347SpiMaster(std::shared_ptr<UsbBulkPipe> pipe, Ch347Usb::Model model, unsigned divisor)
    : session_(std::move(pipe), Ch347Usb::kPacketSize, Ch347Usb::errors(model)), model_(model),
      divisor_(std::min(divisor, kSlowestDivisor))
{
}

Ch347SpiMaster::~Ch347SpiMaster() = default;

std::string Ch347SpiMaster::name() const
{
    return Ch347Usb::device(model_).name + " at " + session_.pipe().location();
}

unsigned Ch347SpiMaster::divisorFor(unsigned kilohertz)
{
    unsigned divisor = 0;
    while (divisor < kSlowestDivisor && clockHz(divisor) > kilohertz * 1000u)
        ++divisor;
    return divisor;
}

void Ch347SpiMaster::setDivisor(unsigned divisor)
{
    divisor_ = std::min(divisor, kSlowestDivisor);
    configured_ = false;
}

Ch347SpiMaster::Segment Ch347SpiMaster::encode(const std::vector<SpiCommand> &commands, std::size_t first) const
{
    Segment segment;
    if (!configured_)
        segment.frames.init(0, divisor_, reported_);
    for (std::size_t c = first; c < commands.size(); ++c) {
        const SpiCommand &command = commands[c];
        segment.frames.select();
        segment.frames.write(command.out);
        segment.readsAt.push_back(command.readCount > 0 ? segment.frames.read(command.readCount)
                                                        : segment.frames.dataLength());
        if (command.waitAfter > Ch347Frames::kMaxDelay) {
            segment.frames.deselect(kDeselected);
            segment.hostWait = command.waitAfter;
            break;
        }
        const auto wait = std::max(command.waitAfter, kDeselected);
        segment.frames.deselect(wait);
        segment.deviceWaits += wait;
    }
    return segment;
}

std::vector<std::vector<uint8_t>> Ch347SpiMaster::run(const std::vector<SpiCommand> &commands)
{
    if (reported_.empty()) {
        Ch347Frames read;
        read.readConfiguration();
        reported_ = exchange(read, std::chrono::microseconds(0));
    }
    std::vector<std::vector<uint8_t>> answers;
    while (answers.size() < commands.size()) {
        Segment segment = encode(commands, answers.size());
        const std::vector<uint8_t> data = exchange(segment.frames, segment.deviceWaits);
        configured_ = true;
        for (std::size_t at : segment.readsAt) {
            const SpiCommand &command = commands[answers.size()];
            answers.emplace_back(data.begin() + static_cast<std::ptrdiff_t>(at),
                                 data.begin() + static_cast<std::ptrdiff_t>(at + command.readCount));
        }
        if (segment.hostWait.count() > 0)
            session_.pipe().pause(segment.hostWait);
    }
    return answers;
}

std::vector<uint8_t> Ch347SpiMaster::exchange(const Ch347Frames &frames, std::chrono::microseconds waits)
{
    const auto busTime = std::chrono::nanoseconds(uint64_t{8'000'000'000} / clockHz() * frames.busBytes())
                         + kFrameBudget * frames.frames().size() + waits;
    const auto timeout = std::chrono::milliseconds(1000) + 2 * std::chrono::ceil<std::chrono::milliseconds>(busTime);
    return session_.run<SpiError>(
        [&] { return Ch347Exchange::run(session_.pipe(), session_.errors(), frames, timeout); });
}
