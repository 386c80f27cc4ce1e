#pragma once

#include "FtdiAddress.h"
#include "FtdiLink.h"
#include "UsbErrors.h"

#include <memory>
#include <string>
#include <vector>

struct ftdi_context;

// One channel of a real FTDI board in MPSSE mode, opened through libftdi1: found by serial
// number or USB location, reset, latency timer at its least, the MPSSE entered and checked.
class LibFtdiLink : public FtdiLink {
public:
    // A board plugged in, for a list of adapters: its address names it as ftdi:SERIAL (or
    // ftdi:LOCATION without a serial number).
    struct Board {
        const FtdiChip *chip;
        std::string location;
        std::string serial;
        // "FT232H at 1-2 (serial FT12AB34)".
        std::string text() const;
    };
    static std::vector<Board> boards();
    static std::unique_ptr<LibFtdiLink> open(const FtdiAddress &address);
    ~LibFtdiLink() override;
    LibFtdiLink(const LibFtdiLink &) = delete;
    LibFtdiLink &operator=(const LibFtdiLink &) = delete;

    void write(const std::vector<uint8_t> &bytes) override;
    // libftdi has taken the status bytes off each packet.
    std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout) override;
    // The host sleeps.
    void pause(std::chrono::microseconds time) override;

    const FtdiChip &chip() const override { return chip_; }
    // "FT232H channel A at 1-2 (serial FT12AB34)".
    std::string name() const override;

private:
    LibFtdiLink(ftdi_context *context, const FtdiChip &chip, unsigned channel, std::string location,
                std::string serial);
    void enterMpsse();
    UsbError failure(int code, const std::string &what, std::chrono::milliseconds timeout) const;

    ftdi_context *context_;
    const FtdiChip &chip_;
    unsigned channel_;
    std::string location_;
    std::string serial_;
    UsbErrors errors_;
};
