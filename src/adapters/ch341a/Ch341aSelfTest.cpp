#include "Ch341aSelfTest.h"

#include "Ch341aSpiExchange.h"
#include "Ch341aSpiStream.h"
#include "Ch341aUsb.h"
#include "UsbBulkPipe.h"

#include <algorithm>
#include <string>

namespace {

// Far more than a run of kLongRun packets takes, even at twice the byte time we expect.
constexpr std::chrono::milliseconds kRunTimeout{1000};

std::vector<uint8_t> onlyTransfer(Ch341aSpiStream &stream)
{
    return stream.transfers().front();
}

} // namespace

double Ch341aSelfTest::Samples::median() const
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

double Ch341aSelfTest::Samples::lowest() const
{
    return *std::min_element(values.begin(), values.end());
}

double Ch341aSelfTest::Samples::highest() const
{
    return *std::max_element(values.begin(), values.end());
}

Ch341aSelfTest::Ch341aSelfTest(std::shared_ptr<UsbBulkPipe> pipe) : pipe_(std::move(pipe))
{
}

template <class Measure>
Ch341aSelfTest::Samples Ch341aSelfTest::repeat(Measure measure)
{
    Samples samples;
    try {
        leaveClean();
        for (std::size_t run = 0; run < kRepeats; ++run)
            samples.values.push_back(measure());
    } catch (...) {
        pipe_->cancel();
        throw;
    }
    return samples;
}

Ch341aSelfTest::Samples Ch341aSelfTest::spiByteTime()
{
    return repeat([this] {
        const auto shortRun = timeSpiRun(1);
        const auto longRun = timeSpiRun(kLongRun);
        if (longRun <= shortRun)
            throw Ch341aUsb::errors().failed(pipe_->location(), "time its SPI side",
                                       "a run of " + std::to_string(kLongRun) + " packets took no longer than one");
        const auto bytes = (kLongRun - 1) * Ch341aSpiStream::kMaxSpiBytes;
        return static_cast<double>((longRun - shortRun).count()) / static_cast<double>(bytes);
    });
}

std::chrono::microseconds Ch341aSelfTest::timeSpiRun(std::size_t packets)
{
    Ch341aSpiStream stream;
    stream.drivePins();
    stream.clock(std::vector<uint8_t>(packets * Ch341aSpiStream::kMaxSpiBytes, 0xFF));
    const auto start = pipe_->elapsed();
    Ch341aSpiExchange::run(*pipe_, stream, kRunTimeout);
    return pipe_->elapsed() - start;
}

Ch341aSelfTest::Samples Ch341aSelfTest::heldAnswers()
{
    return repeat([this] { return static_cast<double>(countTaken()); });
}

std::size_t Ch341aSelfTest::countTaken()
{
    Ch341aSpiStream pins;
    pins.drivePins();
    if (!taken(onlyTransfer(pins)))
        throw Ch341aUsb::errors().failed(pipe_->location(), "count its held answers",
                                   "it did not take a pin packet, with no answer waiting");
    Ch341aSpiStream oneByte;
    oneByte.clock({0xFF});
    const std::vector<uint8_t> packet = onlyTransfer(oneByte);
    std::size_t count = 0;
    while (count < kMostHeld && taken(packet))
        ++count;
    leaveClean();
    if (count == 0)
        throw Ch341aUsb::errors().failed(pipe_->location(), "count its held answers", "it took no SPI packet at all");
    if (count == kMostHeld)
        throw Ch341aUsb::errors().failed(pipe_->location(), "count its held answers",
                                   "it took " + std::to_string(count) + " packets with no answer read");
    return count;
}

bool Ch341aSelfTest::taken(const std::vector<uint8_t> &transfer)
{
    pipe_->startOut(transfer);
    return pipe_->wait(kTakeTime).has_value();
}

void Ch341aSelfTest::leaveClean()
{
    pipe_->cancel();
    pipe_->settle(Ch341aUsb::kPacketSize, Ch341aUsb::errors());
}
