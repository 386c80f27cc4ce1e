#pragma once

#include "SpiMaster.h"
#include "UsbSession.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Ch341aSpiStream;
class UsbBulkPipe;

// The SPI side of the CH341A USB adapter (1a86:5512): mode 0 at the chip's fixed clock, chip
// select on D0 through the pin stream. One run() goes to the device as one exchange: its
// transfers and the IN transfers for every answer packet are all under way together (IN first,
// as the maker's driver does, so nothing depends on how many answers the chip holds), and a
// command's wait runs on the adapter. Only a wait longer than kMaxAdapterWait (an erase) ends
// the exchange; the host sleeps it and goes on with a new one.
//
// Time limits follow the bytes on the bus, so a read of megabytes is not cut short and a
// device that stops answering is given up on within about a second past its bus time. USB
// failures (a pulled cable among them) throw SpiError with the same texts as the I2C side.
class Ch341aSpiMaster : public SpiMaster {
public:
    // The chip's one SPI clock, as the open drivers measure it.
    static constexpr uint32_t kClockHz = 1'500'000;
    static constexpr std::chrono::microseconds kMaxAdapterWait{50'000};

    explicit Ch341aSpiMaster(std::shared_ptr<UsbBulkPipe> pipe);
    ~Ch341aSpiMaster() override;

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override;
    uint32_t clockHz() const override { return kClockHz; }
    std::string name() const;

    // Exchanges with the device: each is one round trip however many transfers it takes.
    unsigned roundTrips() const { return session_.roundTrips(); }

private:
    struct Segment;

    // The commands from first on that share one exchange.
    Segment encode(const std::vector<SpiCommand> &commands, std::size_t first) const;
    std::vector<uint8_t> exchange(Ch341aSpiStream &stream, std::chrono::milliseconds timeout);

    UsbSession session_;
};
