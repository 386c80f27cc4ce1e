#include "Ch341aSpiMaster.h"

#include "Ch341aSpiExchange.h"
#include "Ch341aSpiStream.h"
#include "Ch341aUsb.h"
#include "SpiError.h"
#include "UsbBulkPipe.h"
#include "UsbError.h"

#include <algorithm>

namespace {

// Chip select stays high at least this long between commands (datasheets ask for 50-500 ns).
constexpr std::chrono::microseconds kDeselected{1};
// A generous SPI byte time with the adapter's gaps; about 15 us is measured.
constexpr std::chrono::microseconds kByteBudget{30};

} // namespace

struct Ch341aSpiMaster::Segment {
    Ch341aSpiStream stream;
    // Where each command's read bytes start in the answer.
    std::vector<std::size_t> readsAt;
    std::chrono::microseconds adapterWaits{0};
    std::chrono::microseconds hostWait{0};
};

Ch341aSpiMaster::Ch341aSpiMaster(std::shared_ptr<UsbBulkPipe> pipe)
    : session_(std::move(pipe), Ch341aUsb::kPacketSize, Ch341aUsb::errors())
{
}

Ch341aSpiMaster::~Ch341aSpiMaster() = default;

std::string Ch341aSpiMaster::name() const
{
    return "CH341A at " + session_.pipe().location();
}

Ch341aSpiMaster::Segment Ch341aSpiMaster::encode(const std::vector<SpiCommand> &commands, std::size_t first) const
{
    Segment segment;
    segment.stream.drivePins();
    for (std::size_t c = first; c < commands.size(); ++c) {
        const SpiCommand &command = commands[c];
        std::vector<uint8_t> bytes = command.out;
        bytes.resize(bytes.size() + command.readCount, 0xFF);
        segment.stream.select();
        segment.readsAt.push_back(segment.stream.clock(bytes) + command.out.size());
        segment.stream.deselect();
        if (command.waitAfter > kMaxAdapterWait) {
            segment.hostWait = command.waitAfter;
            break;
        }
        const auto wait = std::max(command.waitAfter, kDeselected);
        segment.stream.wait(wait);
        segment.adapterWaits += wait;
    }
    return segment;
}

std::vector<std::vector<uint8_t>> Ch341aSpiMaster::run(const std::vector<SpiCommand> &commands)
{
    std::vector<std::vector<uint8_t>> answers;
    while (answers.size() < commands.size()) {
        Segment segment = encode(commands, answers.size());
        const auto busTime = kByteBudget * segment.stream.answerLength() + segment.adapterWaits;
        const auto timeout = std::chrono::milliseconds(1000)
                             + 2 * std::chrono::ceil<std::chrono::milliseconds>(busTime);
        const std::vector<uint8_t> answer = exchange(segment.stream, timeout);
        for (std::size_t at : segment.readsAt) {
            const SpiCommand &command = commands[answers.size()];
            std::vector<uint8_t> &read = answers.emplace_back(command.readCount);
            std::transform(answer.begin() + static_cast<std::ptrdiff_t>(at),
                           answer.begin() + static_cast<std::ptrdiff_t>(at + command.readCount), read.begin(),
                           Ch341aSpiStream::reversed);
        }
        if (segment.hostWait.count() > 0)
            session_.pipe().pause(segment.hostWait);
    }
    return answers;
}

std::vector<uint8_t> Ch341aSpiMaster::exchange(Ch341aSpiStream &stream, std::chrono::milliseconds timeout)
{
    return session_.run<SpiError>([&] { return Ch341aSpiExchange::run(session_.pipe(), stream, timeout); });
}
