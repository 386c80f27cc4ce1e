#pragma once

#include "MicrowireMaster.h"
#include "UsbSession.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class Ch341aMicrowireStream;
class UsbBulkPipe;

// The Microwire side of the CH341A USB adapter (1a86:5512) through the usual 93xx adapter, its
// pins driven by the UIO stream (Ch341aMicrowireStream). A read of many words is one exchange of
// a few transfers. A programming command's cycle is polled on the adapter: DO read with chip
// select high every kPollStep for as long as the last cycle took (the command's longest time
// at first), in the same exchange as the command, so a word's write costs one round trip while
// the part keeps its pace; one that takes longer is polled on in exchanges of kFollowUp up to
// the command's longest time. The stream cannot wait for DO itself, and an instruction clocked
// into a part that turns ready half way may start another from its bits, so nothing but EWDS
// follows a cycle in the same exchange, and that again once the part shows ready.
// USB failures (a pulled cable among them) throw MicrowireError with the I2C side's texts.
class Ch341aMicrowireMaster : public MicrowireMaster {
public:
    // Under a hundredth of the quickest write cycle (Atmel tWP 0.1 ms min).
    static constexpr std::chrono::microseconds kPollStep{25};
    static constexpr std::chrono::microseconds kFollowUp{1000};
    static constexpr unsigned kMarginSteps = 4;
    // Ready only when read so several times in a row: a part once ready stays so, and a bit
    // misread as ready would send the next instruction into a busy part.
    static constexpr unsigned kConfirmations = 3;

    explicit Ch341aMicrowireMaster(std::shared_ptr<UsbBulkPipe> pipe);
    ~Ch341aMicrowireMaster() override;

    std::vector<MicrowireAnswer> run(const std::vector<MicrowireCommand> &commands) override;
    std::string name() const;

    // Exchanges with the device: each is one round trip however many transfers it takes.
    unsigned roundTrips() const { return session_.roundTrips(); }

private:
    // The stream's round trip; waits: what its wait commands add up to, for the timeout.
    std::vector<uint8_t> runStream(const Ch341aMicrowireStream &stream, std::chrono::microseconds waits);
    std::vector<uint8_t> exchange(const Ch341aMicrowireStream &stream, std::chrono::milliseconds timeout);
    // Of polls samples from at on, the count up to the one that confirms ready.
    static std::optional<unsigned> firstReady(const std::vector<uint8_t> &answer, std::size_t at, unsigned polls);
    void learn(unsigned polls);
    // Polls in exchanges of their own until ready (true) or deadline has passed on the adapter.
    bool pollOn(std::chrono::microseconds deadline, std::chrono::microseconds waited);

    UsbSession session_;
    // How long the last cycle took, to the poll step; none before the first.
    std::optional<std::chrono::microseconds> expectedCycle_;
};
