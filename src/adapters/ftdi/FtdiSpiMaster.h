#pragma once

#include "FtdiAddress.h"
#include "SpiMaster.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class FtdiLink;
class FtdiMpsse;

// SPI on an FTDI channel's MPSSE, mode 0: ADBUS0 SCK, ADBUS1 MOSI (DO), ADBUS2 MISO (DI), chip
// select on ADBUS3 or the pin named (4 to 7). The clock is 60 MHz / ((1 + d) * 2) with
// divide-by-5 off: 30 MHz down to 458 Hz, the fastest at or below the one asked for.
//
// One run() is one write and one read on the USB as long as its commands fit the chip's
// buffer: each command's wait runs on the MPSSE as clocks with chip select high, so a page
// program, its wait and its status poll cost one round trip. A wait longer than
// kMaxMpsseWait (an erase) ends the batch and the host sleeps it. A batch holds at most the
// chip's transmit buffer of commands or its receive buffer of answers, so neither side waits
// on the other.
//
// The channel may be the I2C side's too: the master sends nothing until its first run, and
// then puts the pins in its setting again whenever the other side had them.
class FtdiSpiMaster : public SpiMaster {
public:
    static constexpr uint32_t kMaxClockHz = 30'000'000;
    static constexpr unsigned kDefaultChipSelect = FtdiAddress::kDefaultChipSelect;
    static constexpr std::chrono::microseconds kMaxMpsseWait{20'000};

    // Throws SpiError when the pin is not 3..7.
    FtdiSpiMaster(std::shared_ptr<FtdiLink> link, uint32_t clockHz, unsigned chipSelectPin = kDefaultChipSelect);
    ~FtdiSpiMaster() override;

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override;
    uint32_t clockHz() const override { return clockHz_; }
    // The fastest clock at or below hz, from the next run on.
    void setClock(uint32_t hz);
    // Opcode, address and data of one command must fit the transmit buffer with the batch's
    // framing around them.
    uint32_t maxWriteCount() const override;
    // Each run's write and read cost a USB transfer each: at 30 MHz a run of 64 KB (one shifting
    // command's most) pays them where sixteen of 4 KB would pay them sixteen times.
    uint32_t readRunHint() const override { return pipelinedReadRun(clockHz_); }
    // The MPSSE clocks the wait out with chip select high.
    bool pacesOnDevice() const override { return true; }
    std::string name() const;

    // Exchanges with the device: one write and the read of its answers each.
    unsigned roundTrips() const { return roundTrips_; }

private:
    void encode(FtdiMpsse &mpsse, const SpiCommand &command, bool waitOnMpsse) const;
    std::vector<uint8_t> exchange(const FtdiMpsse &mpsse);
    std::size_t idleBytesFor(std::chrono::microseconds wait) const;
    void takeChannel();
    [[noreturn]] void fail(const std::exception &error) const;

    std::shared_ptr<FtdiLink> link_;
    uint32_t clockHz_;
    uint8_t chipSelect_;
    std::vector<uint8_t> setting_;
    unsigned roundTrips_ = 0;
};
