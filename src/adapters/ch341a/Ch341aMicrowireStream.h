#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Microwire on the CH341A's pins through its UIO stream command (0xAB), with the command bytes
// of the maker's interface library header (CH341DLL.H): 0x80|d sets D5-D0, 0x40|d their
// directions, 0xC0|n waits n us, 0x00 reads D7-D0 into the answer, 0x20 ends the stream.
// The usual 93xx adapter puts the part on the SPI socket's pins: CS on D0 (CS0), CLK on D3
// (DCK), the part's DI on D5 (DOUT) and its DO on D7 (DIN), which the stream can only read:
// its outputs are D5-D0. The CH341A datasheet's pin names and IMSProg's 93xx code agree on
// these; the only difference from SPI is chip select, active high here.
//
// A bit is two level commands (clock low with DI set, clock high) and a sampled bit a read
// between them, so DO is read with the clock low, after the edge before it as the datasheets
// time it, and every level holds one command's time (about 1 us, beyond the minimums from
// 2.7 V up: Microchip TCKH 250 ns, TCKL 200 ns, TDIS 100 ns, TPD up to 400 ns; Atmel tSKH and tSKL
// 250 ns, a clock of 1 MHz at most, which two commands a bit keep under). Every packet is 32 bytes, the stream command, 30
// commands and END, so the packets of one run follow each other in a few bulk transfers.
class Ch341aMicrowireStream {
public:
    static constexpr uint8_t kUio = 0xAB;
    static constexpr uint8_t kEnd = 0x20;
    static constexpr uint8_t kIn = 0x00;
    static constexpr uint8_t kDirections = 0x40;
    static constexpr uint8_t kLevels = 0x80;
    static constexpr uint8_t kWait = 0xC0;
    static constexpr unsigned kMaxWait = 63;
    static constexpr uint8_t kSelect = 0x01, kClock = 0x08, kDataIn = 0x20, kDataOut = 0x80;
    // D1, D2 and D4, the SPI socket's other pins, driven high as the SPI side leaves them.
    static constexpr uint8_t kOthers = 0x16;
    static constexpr uint8_t kDriven = 0x3F;
    static constexpr std::size_t kPacket = 32;
    static constexpr std::size_t kCommandsPerPacket = kPacket - 2;
    static constexpr std::size_t kPacketsPerTransfer = 32;

    // The pins as outputs, levels first, the part deselected with the clock low.
    void drivePins();
    void select();
    // Clock low, then chip select low: a programming command's cycle starts here.
    void deselect();
    void clock(bool dataIn, bool sample);
    // DO as it stands, with the clock low.
    void sample();
    void wait(std::chrono::microseconds time);

    // The bulk OUT transfers, to be sent in order.
    std::vector<std::vector<uint8_t>> transfers() const;
    std::size_t answerPackets() const { return answerPackets_; }
    std::size_t answerLength() const { return answerLength_; }
    std::size_t commands() const { return commands_.size(); }

private:
    void push(uint8_t command);
    void setLevels(uint8_t levels);

    std::vector<uint8_t> commands_;
    uint8_t levels_ = kOthers;
    std::size_t answerPackets_ = 0;
    std::size_t answerLength_ = 0;
    bool packetReads_ = false;
};
