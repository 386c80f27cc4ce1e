#pragma once

#include "FtdiLink.h"
#include "UsbErrors.h"

#include <memory>
#include <vector>

class SimFtdi;

// The FTDI masters' link to the model of the chip in the same process, for the simulator: the
// USB host side libftdi1 plays for a real board, in packets at the model's endpoints. It puts
// the channel in MPSSE mode with the vendor requests, takes the two status bytes off every IN
// packet, and takes a time limit as passed on the model's clock. The chip is reached as a real
// one is in the tests, through libftdi1 and usbfs; this seam stands in for those two.
class SimFtdiLink : public FtdiLink {
public:
    SimFtdiLink(std::shared_ptr<SimFtdi> board, unsigned channel);

    void write(const std::vector<uint8_t> &bytes) override;
    std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout) override;
    void pause(std::chrono::microseconds time) override;
    const FtdiChip &chip() const override;
    // "FT232H channel A (simulated)".
    std::string name() const override;

private:
    // A vendor request to the channel, failing as a board's would.
    void request(uint8_t request, uint16_t value);
    uint64_t nowNs() const;

    std::shared_ptr<SimFtdi> board_;
    unsigned channel_;
    UsbErrors errors_;
    // Answers that came in a packet beyond those asked for, first in the next read.
    std::vector<uint8_t> early_;
};
