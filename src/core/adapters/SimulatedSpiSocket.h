#pragma once

#include "SimBusIntruder.h"
#include "SimContact.h"
#include "SimSpiTarget.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class SimSpiEeprom;
class SimSpiFlash;

// The simulated adapters' SPI socket: every SPI model (the CH341A's SPI side, spidev, the
// message-level master) is wired to it once and meets whatever chip it holds, an empty socket
// answering FF like a real one. A chip keeps its contents in <name>.bin and its status
// register's protection bits in <name>.status (two hex digits), so both outlive the program.
class SimulatedSpiSocket : public SimSpiTarget {
public:
    explicit SimulatedSpiSocket(std::filesystem::path folder);
    ~SimulatedSpiSocket() override;

    // Puts in the model of that part (a 25xx EEPROM or a flash) with what its files kept; the
    // chip already there stays if it is that part. Throws std::runtime_error when the
    // simulator has no such chip or its files cannot be read.
    void insert(const std::string &name);
    bool empty() const { return !chip_; }
    const std::string &chipName() const { return name_; }
    // The model in the socket (null when it holds another kind, or nothing).
    SimSpiFlash *flash() const { return flash_.get(); }
    SimSpiEeprom *eeprom() const { return eeprom_.get(); }

    // Between the chip's MISO and the adapters: every byte the chip sends passes through it.
    SimContact &contact() { return contact_; }
    // Another master on the chip's bus, writing it while it is read.
    SimBusIntruder &intruder() { return intruder_; }

    // Throws std::runtime_error naming the file and the reason.
    void reload();
    void save() const;
    std::filesystem::path fileFor(const std::string &name) const;

    void select() override;
    uint8_t exchange(uint8_t mosi) override;
    void deselect() override;
    void elapse(std::chrono::nanoseconds time) override;

private:
    std::vector<uint8_t> &memory() const;
    uint8_t status() const;
    void setStatus(uint8_t value);
    std::filesystem::path statusFile() const;

    std::filesystem::path folder_;
    std::string name_;
    std::shared_ptr<SimSpiFlash> flash_;
    std::shared_ptr<SimSpiEeprom> eeprom_;
    SimSpiTarget *chip_ = nullptr;
    SimContact contact_;
    SimBusIntruder intruder_;
};
