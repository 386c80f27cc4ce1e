#pragma once

#include "Ch347Usb.h"
#include "SpiMaster.h"
#include "UsbSession.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Ch347Frames;
class UsbBulkPipe;

// The SPI side of the CH347: mode 0 on CS0 (active low), the clock 60 MHz / 2^n for n = 0-7
// (60 MHz to 468.75 kHz, the divisors flashrom, ufprog and spi-nand-prog agree on). The
// configuration in force is read first, as WCH's driver does (a capture of the maker's library
// reads it before every change), and sent back changed with the first run and whenever the clock
// changes; its answer is checked. One run() goes to the device as one exchange: every command's chip select, write
// and read frames and all their answers under way together, so a long read keeps the device
// busy and a page program, its wait (carried by the deselect frame, on the device) and its status
// polls cost one round trip. Only a wait longer than a deselect frame carries (an erase) ends
// the exchange; the host sleeps it and goes on with a new one.
//
// Time limits follow the bytes on the bus, so a read of megabytes is not cut short and a device
// that stops answering is given up on within about a second past its bus time. USB failures (a
// pulled cable among them) throw SpiError with the same texts as the I2C side.
class Ch347SpiMaster : public SpiMaster {
public:
    static constexpr uint32_t kBaseClockHz = 60'000'000;
    static constexpr unsigned kSlowestDivisor = 7;

    Ch347SpiMaster(std::shared_ptr<UsbBulkPipe> pipe, Ch347Usb::Model model, unsigned divisor = 2);
    ~Ch347SpiMaster() override;

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override;
    uint32_t clockHz() const override { return clockHz(divisor_); }
    // Each run pays a transfer's latency: at 60 MHz one of 64 KB pays it where sixteen of 4 KB
    // would pay it sixteen times.
    uint32_t readRunHint() const override { return pipelinedReadRun(clockHz()); }
    // The deselect frame carries the wait.
    bool pacesOnDevice() const override { return true; }
    std::string name() const;

    // Takes effect with the next run.
    void setDivisor(unsigned divisor);
    unsigned divisor() const { return divisor_; }
    static uint32_t clockHz(unsigned divisor) { return kBaseClockHz >> divisor; }
    // The divisor of the fastest clock not above that many kHz; the slowest for any slower.
    static unsigned divisorFor(unsigned kilohertz);

    // Exchanges with the device: each is one round trip however many transfers it takes.
    unsigned roundTrips() const { return session_.roundTrips(); }

private:
    struct Segment;

    // The commands from first on that share one exchange.
    Segment encode(const std::vector<SpiCommand> &commands, std::size_t first) const;
    std::vector<uint8_t> exchange(const Ch347Frames &frames, std::chrono::microseconds waits);

    UsbSession session_;
    Ch347Usb::Model model_;
    unsigned divisor_;
    bool configured_ = false;
    // The configuration the device reported, read once before the first is sent.
    std::vector<uint8_t> reported_;
};
