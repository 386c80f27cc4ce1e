#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// The CH341A's SPI side as USB packets, with command bytes as the maker's interface library
// header (CH341DLL.H) defines them. A packet is one command: 0xA8 clocks out the up to 31 bytes
// after it (least significant bit first, so each byte goes in reversed) and answers with as many;
// 0xAB drives the pins (chip select among them) and waits, up to END. A packet shorter than 32
// bytes ends its bulk transfer, so the stream is cut into transfers after each short SPI packet;
// pin packets are padded after END, where the device ignores what follows.
class Ch341aSpiStream {
public:
    static constexpr uint8_t kSpi = 0xA8;
    static constexpr uint8_t kUio = 0xAB;
    static constexpr uint8_t kUioEnd = 0x20;
    static constexpr uint8_t kUioDirections = 0x40; // | D5-D0, 1 for an output
    static constexpr uint8_t kUioLevels = 0x80;     // | D5-D0
    static constexpr uint8_t kUioWait = 0xC0;       // | microseconds, up to kMaxWait
    static constexpr unsigned kMaxWait = 63;
    static constexpr std::size_t kPacket = 32;
    static constexpr std::size_t kMaxSpiBytes = kPacket - 1;
    // D0 chip select (active low), D1 and D2 the board's other selects, D3 the clock (low at
    // rest in mode 0), D4 and D5 the data outputs: all driven, nothing selected.
    static constexpr uint8_t kPinsIdle = 0x37;
    static constexpr uint8_t kPinsSelected = 0x36;
    static constexpr uint8_t kPinsDriven = 0x3F;

    // The pins as outputs, levels first so chip select never dips on the way.
    void drivePins();
    void select();
    void deselect();
    // The device waits at least this long before the next command.
    void wait(std::chrono::microseconds time);
    // Bytes clocked out as the chip should see them; returns the place of the first one's answer
    // in the answer.
    std::size_t clock(const std::vector<uint8_t> &bytes);

    // The bulk OUT transfers, to be sent in order.
    std::vector<std::vector<uint8_t>> transfers();
    // How many answer packets, and bytes in all, the device returns.
    std::size_t answerPackets() const { return answerPackets_; }
    std::size_t answerLength() const { return answerLength_; }

    // Bit 7 to bit 0 and so on: the device's bit order to the chip's.
    static uint8_t reversed(uint8_t value);

private:
    void flushPins();
    std::vector<uint8_t> &openTransfer();

    std::vector<uint8_t> pins_;
    std::vector<std::vector<uint8_t>> transfers_;
    bool transferOpen_ = false;
    std::size_t answerPackets_ = 0;
    std::size_t answerLength_ = 0;
};
