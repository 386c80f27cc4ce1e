#include "SpidevMicrowireMaster.h"

#include "MicrowireError.h"
#include "SpiError.h"
#include "SpidevMaster.h"

namespace {

// Zeros in front so that the command, or its first sampled bit, falls on a byte boundary.
std::size_t leadingZeros(const MicrowireCommand &command)
{
    const std::size_t aligned = command.readCount() > 0 ? command.readFrom : command.bits.size();
    return (8 - aligned % 8) % 8;
}

std::vector<uint8_t> frame(const MicrowireCommand &command)
{
    const std::size_t pad = leadingZeros(command);
    std::vector<uint8_t> bytes((pad + command.bits.size() + 7) / 8, 0);
    for (std::size_t bit = 0; bit < command.bits.size(); ++bit) {
        if (command.bits[bit])
            bytes[(pad + bit) / 8] |= static_cast<uint8_t>(0x80 >> ((pad + bit) % 8));
    }
    return bytes;
}

std::vector<bool> samples(const MicrowireCommand &command, const std::vector<uint8_t> &rx)
{
    std::vector<bool> samples;
    const std::size_t first = leadingZeros(command) + command.readFrom;
    for (std::size_t i = 0; i < command.readCount(); ++i)
        samples.push_back((rx.at((first + i) / 8) << ((first + i) % 8)) & 0x80);
    return samples;
}

} // namespace

SpidevMicrowireMaster::SpidevMicrowireMaster(std::shared_ptr<SpidevMaster> spi) : spi_(std::move(spi))
{
}

std::string SpidevMicrowireMaster::name() const
{
    return spi_->name();
}

bool SpidevMicrowireMaster::waitReady(std::chrono::microseconds deadline)
{
    for (std::chrono::microseconds waited{0};; waited += kPollInterval) {
        // Eight samples of DO in a row, all ready: one misread bit is no ready part.
        if (spi_->exchange({{0x00}}, {std::chrono::microseconds(0)}).at(0).at(0) == 0xFF)
            return true;
        if (waited >= deadline)
            return false;
        spi_->pause(kPollInterval);
    }
}

std::vector<MicrowireAnswer> SpidevMicrowireMaster::run(const std::vector<MicrowireCommand> &commands)
{
    try {
        std::vector<MicrowireAnswer> answers;
        std::size_t first = 0;
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (commands[c].writeCycle.count() == 0 && c + 1 < commands.size())
                continue;
            std::vector<std::vector<uint8_t>> frames;
            for (std::size_t i = first; i <= c; ++i)
                frames.push_back(frame(commands[i]));
            const auto rx = spi_->exchange(frames, std::vector<std::chrono::microseconds>(frames.size()));
            for (std::size_t i = first; i <= c; ++i)
                answers.push_back({samples(commands[i], rx[i - first]), true});
            if (commands[c].writeCycle.count() > 0)
                answers.back().ready = waitReady(commands[c].writeCycle);
            first = c + 1;
        }
        return answers;
    } catch (const SpiError &error) {
        throw MicrowireError(error.what());
    }
}
