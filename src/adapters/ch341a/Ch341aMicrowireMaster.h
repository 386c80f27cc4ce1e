#pragma once

#include "MicrowireMaster.h"
#include "UsbSession.h"

#include <chrono>
#include <memory>
#include <string>

class Ch341aMicrowireStream;
class UsbBulkPipe;

// The Microwire side of the CH341A USB adapter (1a86:5512) through the usual 93xx adapter, its
// pins driven by the UIO stream (Ch341aMicrowireStream). One run() is one exchange with the
// device: every command, the write cycles' waits on the adapter and their status reads go out
// together, so a word's write costs one round trip and a read of many words a few transfers. A
// write cycle is waited out whole on the adapter, to the part's longest time, before DO's
// status is read once: its answer would come back only with the rest anyway.
// USB failures (a pulled cable among them) throw MicrowireError with the I2C side's texts.
class Ch341aMicrowireMaster : public MicrowireMaster {
public:
    explicit Ch341aMicrowireMaster(std::shared_ptr<UsbBulkPipe> pipe);
    ~Ch341aMicrowireMaster() override;

    std::vector<MicrowireAnswer> run(const std::vector<MicrowireCommand> &commands) override;
    std::string name() const;

    // Exchanges with the device: each is one round trip however many transfers it takes.
    unsigned roundTrips() const { return session_.roundTrips(); }

private:
    std::vector<uint8_t> exchange(const Ch341aMicrowireStream &stream, std::chrono::milliseconds timeout);

    UsbSession session_;
};
