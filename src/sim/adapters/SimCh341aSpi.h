#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimMicrowireTarget;
class SimSpiTarget;

// The SPI side of the CH341A model: its SPI socket and the pins the UIO stream drives, decoded
// from the maker's interface library header, not from our encoder:
//   0xA8 + n bytes   SPI stream: n <= 31 bytes clocked, least significant bit first, mode 0;
//                    answers the n bytes read, first bit read in bit 0
//   0xAB ...         UIO stream, ends at 0x20 (END); whatever follows END in the packet is lost
//     0x40 | d       pin directions D5-D0 (1: output); all pins are inputs at power-up
//     0x80 | d       output levels D5-D0; the latch reads 0 at power-up
//     0xC0 | us      wait us microseconds (up to 63)
//     0x00           D7-D0 as they read now, one answer byte; a packet that reads answers once
// D0 is chip select (active low), D3 the clock, D5 the data out, D7 the data in. A pin left as
// an input drives nothing: chip select as input selects no chip, and with the clock or data out
// as inputs the chip sees no byte (the model answers FF and lists a fault). MISO undriven reads
// FF. A 93xx part through the usual adapter sits on the same pins: chip select D0 (active high),
// clock D3, its DI on D5, its DO on D7; it hears the pins the UIO stream sets, one rising edge
// of D3 a clock, and D7 reads its DO (1 where it drives nothing: the pull-up). Pins read as
// inputs read 1, as outputs their level. Time is virtual: each SPI byte takes the byte time,
// gaps included, and each UIO command but a wait the step time.
class SimCh341aSpi {
public:
    SimCh341aSpi(std::chrono::nanoseconds byteTime, std::chrono::nanoseconds uioStepTime);

    // The chip in the socket; null empties it.
    void insert(std::shared_ptr<SimSpiTarget> chip);
    void insertMicrowire(std::shared_ptr<SimMicrowireTarget> part);
    bool selected() const { return selected_; }

    // One packet each (its stream command first), started at nowNs on the device's clock; they
    // return the time it took.
    std::chrono::nanoseconds runUio(const uint8_t *packet, std::size_t length, uint64_t nowNs,
                                    std::vector<uint8_t> &answer);
    std::chrono::nanoseconds runSpi(const uint8_t *packet, std::size_t length, uint64_t nowNs,
                                    std::vector<uint8_t> &answer);

    // Streams a real chip would not run as meant: bytes clocked with no chip selected, pins not
    // driven, commands the model does not know.
    const std::vector<std::string> &faults() const { return faults_; }

private:
    // Tells the chip how much time passed since it last heard.
    void sync(uint64_t nowNs);
    void setPins(uint8_t directions, uint8_t levels, uint64_t nowNs);
    uint8_t clockByte(uint8_t hostByte);

    uint8_t inputs() const;

    std::chrono::nanoseconds byteTime_;
    std::chrono::nanoseconds uioStepTime_;
    std::shared_ptr<SimSpiTarget> chip_;
    std::shared_ptr<SimMicrowireTarget> microwire_;
    uint8_t directions_ = 0;
    uint8_t levels_ = 0;
    bool selected_ = false;
    uint64_t syncedNs_ = 0;
    std::vector<std::string> faults_;
};
