#pragma once

#include "SimBusIntruder.h"
#include "SimContact.h"
#include "SimMicrowireTarget.h"

#include <filesystem>
#include <memory>
#include <string>

class SimMicrowireEeprom;

// The simulated adapters' 93xx socket (the CH341A's pins through its 93xx adapter, a Linux SPI
// bus's chip select): every Microwire model is wired to it once and meets whatever part it
// holds, an empty socket leaving DO to its pull-up. A part keeps its contents in <name>.bin.
class SimulatedMicrowireSocket : public SimMicrowireTarget {
public:
    explicit SimulatedMicrowireSocket(std::filesystem::path folder);
    ~SimulatedMicrowireSocket() override;

    // Puts in the slowest maker's part of that size and organisation with what its file kept;
    // the part already there stays if it is that one in that organisation. Throws std::runtime_error when its file
    // cannot be read.
    void insert(const std::string &name, uint32_t size, unsigned wordBits);
    // The board's supply, as the user sets it: ERAL and WRAL need 4.5 V.
    void setSupply(unsigned millivolts);
    SimMicrowireEeprom *part() const { return part_.get(); }
    // Between the part's DO and the adapters: every sample of DO passes through it.
    SimContact &contact() { return contact_; }
    // Another master writing the part while it is read, a byte every so many read.
    SimBusIntruder &intruder() { return intruder_; }
    // The part taken out (a faults file's missing): DO is left to its pull-up and nothing reaches it.
    void setMissing(bool missing) { missing_ = missing; }

    // Throws std::runtime_error naming the file and the reason.
    void reload();
    void save() const;

    void setSelect(bool high) override;
    void clockRise(bool dataIn) override;
    bool dataOut() const override;
    void elapse(std::chrono::nanoseconds time) override;

private:
    std::filesystem::path file() const { return folder_ / (name_ + ".bin"); }

    std::filesystem::path folder_;
    std::string name_;
    unsigned supplyMillivolts_ = 3300;
    std::shared_ptr<SimMicrowireEeprom> part_;
    bool missing_ = false;
    mutable SimContact contact_;
    mutable SimBusIntruder intruder_;
    mutable unsigned samples_ = 0; // of DO, for the intruder's bytes
};
