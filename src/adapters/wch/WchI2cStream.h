#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// How one WCH chip runs the I2C stream the CH341A brought and the CH347 kept.
struct WchI2cDialect {
    // Bytes of one bulk packet, which the chip runs as a unit.
    std::size_t packet;
    // The most data bytes one OUT or IN command carries or fetches.
    std::size_t maxCount;
    // Every byte sent answers its acknowledge, not only a byte sent on its own.
    bool everyByteAnswered;
    // The bits of the settings command that carry the speed.
    uint8_t speedMask;
};

// The WCH I2C stream: bus steps as the chip's command bytes, packed into the bulk packets the
// chip executes one after another. Every packet opens with the stream command and ends with END
// (padded, where another packet follows); no command crosses a packet, and the bus state lives
// on from one packet to the next. A packet answers with the bytes its commands return, at most
// one packet's worth.
//
// Command bytes as the CH341A's interface library header (CH341DLL.H) defines them; WCH's Linux
// driver for both chips (ch34x_mphsi_master_i2c.c) sends the same ones to the CH347.
class WchI2cStream {
public:
    static constexpr uint8_t kStream = 0xAA;
    static constexpr uint8_t kEnd = 0x00;
    static constexpr uint8_t kStart = 0x74;
    static constexpr uint8_t kStop = 0x75;
    static constexpr uint8_t kOut = 0x80; // | count; count 0: one byte, answered with its acknowledge
    static constexpr uint8_t kIn = 0xC0;  // | count acknowledged bytes; count 0: one byte, not acknowledged
    static constexpr uint8_t kSet = 0x60; // | speed
    static constexpr uint8_t kWaitUs = 0x40; // | microseconds, up to kMaxWait
    static constexpr uint8_t kWaitMs = 0x50; // | milliseconds, up to kMaxWait
    static constexpr unsigned kMaxWait = 15;

    explicit WchI2cStream(const WchI2cDialect &dialect) : dialect_(dialect) {}

    // The speed setting, in a packet of its own as every driver of these chips sends it.
    void set(uint8_t speed);
    // The adapter waits at least this long before the next command.
    void delay(std::chrono::microseconds time);
    // The command bytes delay() takes for that time.
    static std::size_t delayLength(std::chrono::microseconds time);
    // Opens a new packet unless the open one has room for that many command and answer bytes,
    // so what follows shares a packet, and its answers one IN packet.
    void keepTogether(std::size_t commandBytes, std::size_t answerBytes) { makeRoom(commandBytes, answerBytes); }
    void start();
    void stop();
    // Bytes sent in bulk; returns where a chip that answers every byte puts the first one's
    // acknowledge in the answer.
    std::size_t send(const std::vector<uint8_t> &bytes);
    // A byte whose acknowledge comes back; returns its place in the answer.
    std::size_t sendChecked(uint8_t value);
    // Bytes from the target, each acknowledged but the last unless acknowledgeLast; returns the
    // place of the first in the answer.
    std::size_t receive(std::size_t length, bool acknowledgeLast);

    // The packets, ready for one bulk OUT transfer.
    std::vector<uint8_t> packets() const;
    // How many bytes the device answers in all.
    std::size_t answerLength() const { return answers_; }

private:
    void command(uint8_t value) { bytes_.push_back(value); }
    std::size_t freeBytes() const;
    void closePacket();
    // Opens a new packet unless the open one has room for the command bytes and answer bytes.
    void makeRoom(std::size_t commandBytes, std::size_t answerBytes);

    WchI2cDialect dialect_;
    std::vector<uint8_t> bytes_;
    std::size_t packetStart_ = 0;
    std::size_t packetAnswers_ = 0;
    std::size_t answers_ = 0;
};
