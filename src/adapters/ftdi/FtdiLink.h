#pragma once

#include "FtdiUsb.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class UsbErrors;

// One channel of an FTDI chip in MPSSE mode, as the masters send their command streams to it:
// a real board through libftdi1 (LibFtdiLink) or the model in the same process (SimFtdiLink).
// Failures throw UsbError with the texts the other USB adapters use.
class FtdiLink {
public:
    // The time a transfer may take past what its bytes need.
    static constexpr std::chrono::milliseconds kSlack{1000};

    virtual ~FtdiLink() = default;

    virtual void write(const std::vector<uint8_t> &bytes) = 0;
    // Exactly count answer bytes, the status bytes of each packet left out, or UsbError once
    // timeout has passed without them.
    virtual std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout) = 0;
    // A wait too long for the MPSSE's own clocks.
    virtual void pause(std::chrono::microseconds time) = 0;

    virtual const FtdiChip &chip() const = 0;
    // Which board and channel, for messages; a model says it is one.
    virtual std::string name() const = 0;

    // One channel carries both sides, SPI and I2C, each with its own pins, clock and drive:
    // a side sends its setting before it clocks, and the link passes it on only when the
    // channel holds another (or none yet). A side never used never touches the pins.
    void setUp(const std::vector<uint8_t> &setting);

protected:
    // The MPSSE answers a command it does not know with FA and that byte (AN_108, "Bad
    // Commands"; AN_135 checks a new session so): in step when it does.
    void synchronise(const UsbErrors &errors, const std::string &location);

private:
    std::vector<uint8_t> setting_;
};
