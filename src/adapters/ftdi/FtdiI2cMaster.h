#pragma once

#include "I2cMaster.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FtdiLink;
class FtdiMpsse;

// I2C on the FT232H's MPSSE as FTDI's AN_255 and AN_411 wire and drive it: ADBUS0 SCL, ADBUS1
// SDA out and ADBUS2 SDA in tied together, pull-ups on both lines, the three pins open drain
// (0x9E drive-zero: a 1 releases the line) and three-phase clocking (0x8C) so SDA changes only
// while SCL is low. The FT2232H and FT4232H have no open-drain outputs and are refused.
//
// One transfer is one write and one read on the USB: START, every byte with its acknowledge
// bit read back, the reads acknowledged but the last, and STOP are sent together, and the
// answers say afterwards which byte, if any, was refused. Messages are cut so the answers of
// one transfer fit the chip's receive buffer.
class FtdiI2cMaster : public I2cMaster {
public:
    static constexpr uint32_t kDefaultClockHz = 100'000;
    static constexpr uint32_t kMaxClockHz = 1'000'000;

    // Throws I2cError for a chip without drive-zero. Nothing is sent before the first transfer,
    // which puts the channel (perhaps the SPI side's too) in this side's setting.
    FtdiI2cMaster(std::shared_ptr<FtdiLink> link, uint32_t clockHz = kDefaultClockHz);
    ~FtdiI2cMaster() override;

    void transfer(I2cMessage *messages, std::size_t count) override;
    std::string name() const override;
    std::size_t maxReadLength() const override { return 512; }
    std::size_t maxWriteLength() const override { return 256; }
    // The link's wait: the host sleeps for a board, the model's clock moves for the simulator.
    void pause(std::chrono::microseconds time) override;

    // The clock SCL runs at: two thirds of the divisor's, for three-phase clocking.
    uint32_t clockHz() const { return clockHz_; }
    unsigned roundTrips() const { return roundTrips_; }

private:
    void start(FtdiMpsse &mpsse, bool repeated) const;
    void stop(FtdiMpsse &mpsse) const;
    void writeByte(FtdiMpsse &mpsse, uint8_t byte) const;
    void readByte(FtdiMpsse &mpsse, bool last) const;

    std::shared_ptr<FtdiLink> link_;
    uint32_t clockHz_ = 0;
    int hold_ = 0; // pin settings that hold a START or set up a STOP at this clock
    std::vector<uint8_t> setting_;
    unsigned roundTrips_ = 0;
};
