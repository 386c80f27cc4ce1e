#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimSpiTarget;

// The SPI side of the CH347 model: its socket on CS0 and the frames that drive it, decoded from
// WCH's Linux driver (ch34x_mphsi.h, ch34x_mphsi_master_spi.c) and the open drivers that agree
// with it (flashrom's ch347_spi.c, ufprog's ch347-spi.c, spi-nand-prog's ch347.c), not from our
// encoder. Payloads, numbers little-endian:
//   configuration (26 bytes): direction at 0 (0: full duplex), mode at 2 (0x0104: master), data
//     size at 4 (0: 8 bits), CPOL at 6 (0x0002: idles high), CPHA at 8 (0x0001), chip select
//     control at 10, prescaler at 12 (divisor * 8; the clock 60 MHz / 2^divisor), bit order at 14
//     (0x0080: least significant first), the byte clocked out while reading at 20, and at 21
//     bit 7 CS0's and bit 6 CS1's polarity (1: active high)
//   chip select (10 bytes): per select, flags (bit 7 apply, bit 6 deselect, bit 5 deselect after
//     the operation), the delay after selecting and the delay after deselecting, in us
// Nothing is clocked before a configuration is taken (the power-up clock is documented nowhere):
// such bytes read FF and are listed as faults, as are bytes clocked with nothing selected, a
// select of CS1 (no socket there) and settings a flash is not driven with. Time is virtual: a
// byte takes eight clocks, a frame a set time on the device besides.
class SimCh347Spi {
public:
    explicit SimCh347Spi(std::chrono::nanoseconds frameTime);

    // The chip in the socket; null empties it.
    void insert(std::shared_ptr<SimSpiTarget> chip);
    bool selected() const { return selected_; }
    // Zero before a configuration is taken.
    uint32_t clockHz() const;
    // The configuration in force, as the information frame reports it: at power-up what a
    // capture of the maker's library read (master mode, software chip select, least significant
    // bit first, CRC polynomial 7), the last one taken after.
    const std::vector<uint8_t> &configuration() const { return configuration_; }
    // Long wires: above this clock every read byte may come back with a bit flipped.
    void corruptReadsAbove(uint32_t hz) { corruptAboveHz_ = hz; }

    // Each runs one frame's payload, started at nowNs on the device's clock, and returns the
    // time it took. configure() returns the status answered, 0 when taken.
    uint8_t configure(const uint8_t *payload, std::size_t length, uint64_t nowNs);
    std::chrono::nanoseconds chipSelect(const uint8_t *payload, std::size_t length, uint64_t nowNs);
    std::chrono::nanoseconds write(const uint8_t *payload, std::size_t length, uint64_t nowNs);
    std::chrono::nanoseconds read(std::size_t count, uint64_t nowNs, std::vector<uint8_t> &answer);

    const std::vector<std::string> &faults() const { return faults_; }

private:
    void sync(uint64_t nowNs);
    uint8_t clockByte(uint8_t hostByte);
    std::chrono::nanoseconds byteTime() const;
    uint8_t corrupted(uint8_t value);

    std::chrono::nanoseconds frameTime_;
    std::shared_ptr<SimSpiTarget> chip_;
    bool configured_ = false;
    unsigned divisor_ = 0;
    uint8_t readFill_ = 0;
    std::vector<uint8_t> configuration_;
    bool selected_ = false;
    uint64_t syncedNs_ = 0;
    uint32_t corruptAboveHz_ = ~0u;
    uint32_t noise_ = 12345;
    std::vector<std::string> faults_;
};
