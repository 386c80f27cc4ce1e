#pragma once

#include "FtdiAddress.h"
#include "FtdiUsb.h"
#include "UsbErrors.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ftdi_context;

// One channel of an FTDI board in MPSSE mode, opened through libftdi1: found by serial number
// or USB location, reset, latency timer at its least, the MPSSE entered and checked with a
// bad command (AN_135 section 5.3: the MPSSE answers FA and the byte back when in step). The
// masters send their command streams through it. Failures throw UsbError with the texts the
// other USB adapters use.
class FtdiLink {
public:
    // The time a transfer may take past what its bytes need.
    static constexpr std::chrono::milliseconds kSlack{1000};

    static std::unique_ptr<FtdiLink> open(const FtdiAddress &address);
    ~FtdiLink();
    FtdiLink(const FtdiLink &) = delete;
    FtdiLink &operator=(const FtdiLink &) = delete;

    void write(const std::vector<uint8_t> &bytes);
    // Exactly count answer bytes (libftdi has taken the status bytes off each packet), or
    // UsbError once timeout has passed without them.
    std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout);
    // A wait too long for the MPSSE's own clocks: the host sleeps.
    void pause(std::chrono::microseconds time);

    const FtdiChip &chip() const { return chip_; }
    unsigned channel() const { return channel_; }
    // "FT232H channel A at 1-2 (serial FT12AB34)", for messages.
    std::string name() const;

private:
    FtdiLink(ftdi_context *context, const FtdiChip &chip, unsigned channel, std::string location, std::string serial);
    void enterMpsse();
    UsbError failure(int code, const std::string &what, std::chrono::milliseconds timeout) const;

    ftdi_context *context_;
    const FtdiChip &chip_;
    unsigned channel_;
    std::string location_;
    std::string serial_;
    UsbErrors errors_;
};
