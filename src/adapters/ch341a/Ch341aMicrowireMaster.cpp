#include "Ch341aMicrowireMaster.h"

#include "Ch341aMicrowireStream.h"
#include "Ch341aSpiExchange.h"
#include "Ch341aUsb.h"
#include "MicrowireError.h"
#include "UsbBulkPipe.h"
#include "UsbError.h"

namespace {

// Chip select low between commands, past the datasheets' 250 ns (Microchip TCSL, Atmel tCS);
// the status is read a command's time after chip select rises, past TSV (300 ns).
constexpr std::chrono::microseconds kDeselected{1};
// A generous UIO command time with the adapter's gaps; about 1 us is expected.
constexpr std::chrono::microseconds kCommandBudget{4};

} // namespace

Ch341aMicrowireMaster::Ch341aMicrowireMaster(std::shared_ptr<UsbBulkPipe> pipe)
    : session_(std::move(pipe), Ch341aUsb::kPacketSize, Ch341aUsb::errors())
{
}

Ch341aMicrowireMaster::~Ch341aMicrowireMaster() = default;

std::string Ch341aMicrowireMaster::name() const
{
    return "CH341A at " + session_.pipe().location();
}

std::vector<MicrowireAnswer> Ch341aMicrowireMaster::run(const std::vector<MicrowireCommand> &commands)
{
    Ch341aMicrowireStream stream;
    stream.drivePins();
    std::chrono::microseconds waits{0};
    for (const MicrowireCommand &command : commands) {
        stream.select();
        for (std::size_t bit = 0; bit < command.bits.size(); ++bit)
            stream.clock(command.bits[bit], bit >= command.readFrom);
        stream.deselect();
        stream.wait(kDeselected);
        if (command.writeCycle.count() > 0) {
            stream.select();
            stream.wait(command.writeCycle);
            stream.sample();
            stream.deselect();
            stream.wait(kDeselected);
            waits += command.writeCycle;
        }
    }
    const auto busTime = kCommandBudget * stream.commands() + waits;
    const auto timeout = std::chrono::milliseconds(1000) + 2 * std::chrono::ceil<std::chrono::milliseconds>(busTime);
    const std::vector<uint8_t> answer = exchange(stream, timeout);

    std::vector<MicrowireAnswer> answers;
    std::size_t at = 0;
    for (const MicrowireCommand &command : commands) {
        MicrowireAnswer &result = answers.emplace_back();
        for (std::size_t i = 0; i < command.readCount(); ++i)
            result.samples.push_back(answer.at(at++) & Ch341aMicrowireStream::kDataOut);
        if (command.writeCycle.count() > 0)
            result.ready = answer.at(at++) & Ch341aMicrowireStream::kDataOut;
    }
    return answers;
}

std::vector<uint8_t> Ch341aMicrowireMaster::exchange(const Ch341aMicrowireStream &stream,
                                                     std::chrono::milliseconds timeout)
{
    return session_.run<MicrowireError>([&] {
        return Ch341aSpiExchange::run(session_.pipe(), stream.transfers(), stream.answerPackets(),
                                      stream.answerLength(), timeout);
    });
}
