#pragma once

#include "MicrowireMaster.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SpidevMaster;

// A Microwire part on an SPI controller behind spidev, as the kernel's eeprom_93xx46 driver
// puts one there: mode 0 with chip select active high (the SpidevMaster is opened with it),
// and zeros before the start bit so a command ends on a byte's last bit (a clock after a
// programming command's last bit would cancel it), or a READ's first sampled bit starts a byte.
// The part ignores zeros before its start bit. Commands go to the kernel together up to a
// programming one; its write cycle is polled on the host, chip select high and zeros clocked
// (no start bit among them), every kPollInterval until DO shows ready or the cycle's deadline.
class SpidevMicrowireMaster : public MicrowireMaster {
public:
    // The slowest makers' clock at 2.7 V: Atmel's AT93C46-86 and ST's M93C46-86 take 1 MHz
    // (Microchip's 93LC parts 2 MHz).
    static constexpr unsigned kMaxKilohertz = 1000;
    static constexpr std::chrono::microseconds kPollInterval{500};

    explicit SpidevMicrowireMaster(std::shared_ptr<SpidevMaster> spi);

    std::vector<MicrowireAnswer> run(const std::vector<MicrowireCommand> &commands) override;
    std::string name() const;

private:
    bool waitReady(std::chrono::microseconds deadline);

    std::shared_ptr<SpidevMaster> spi_;
};
