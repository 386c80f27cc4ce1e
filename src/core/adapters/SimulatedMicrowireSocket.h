#pragma once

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
    // the part already there stays if it is that one. Throws std::runtime_error when its file
    // cannot be read.
    void insert(const std::string &name, uint32_t size, unsigned wordBits);
    // The board's supply, as the user sets it: ERAL and WRAL need 4.5 V.
    void setSupply(unsigned millivolts);
    SimMicrowireEeprom *part() const { return part_.get(); }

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
};
