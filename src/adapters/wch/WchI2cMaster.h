#pragma once

#include "I2cMaster.h"
#include "UsbSession.h"
#include "WchI2cStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class UsbBulkPipe;
class UsbErrors;

// An I2C master over a WCH USB adapter's I2C stream (the CH341A's, which the CH347 runs too). A
// whole transfer goes out as one bulk OUT transfer whose answer comes back in one bulk IN
// transfer where the stream allows it (random and sequential reads, page writes, polls do). A
// message longer than a packet stays inside the transfer, since the chip keeps the bus state
// from one packet to the next; up to 64 KB, a whole block of the largest chips, which even at
// 20 kHz is on the bus for under half a minute.
//
// The IN transfer is under way before the commands go out and stays so until the answer is in,
// as the maker's own driver does: the chip runs packets as they come and holds few answers
// (how few is documented nowhere), so an answer read only after the OUT completed could leave
// both waiting on each other. Waiting for a chip's write cycle runs on the adapter, with the
// first poll in the same exchange.
//
// A CH341A reports an acknowledge only for a byte sent on its own. The master sends the last
// byte of every message that way (the address of a read or of an empty write, else the last
// data byte) and the others in bulk: a target that refuses its address, is busy, or refuses
// data from some byte on, refuses that last byte too, so NoAcknowledge is reported. A chip that
// answers every byte has each one checked.
class WchI2cMaster : public I2cMaster {
public:
    static constexpr std::size_t kMaxMessage = 65536;

    // What sets one chip's I2C side apart.
    struct Chip {
        // As the board says it: "CH341A".
        std::string name;
        WchI2cDialect dialect;
        const UsbErrors *errors;
        // The SCL rate in kHz of each speed code the chip takes, by code.
        std::vector<unsigned> rates;
        // An acknowledge answer means acknowledged when (answer & ackMask) == ackValue.
        uint8_t ackMask;
        uint8_t ackValue;
        // At this rate the bus settles before a START, as the maker's library does (0: never).
        unsigned settleAtKhz;
        // The chip may end a packet's stream at a refused byte, answering no more of it.
        bool stopsAtRefusal;
    };

    WchI2cMaster(std::shared_ptr<UsbBulkPipe> pipe, Chip chip, uint8_t speed);
    ~WchI2cMaster() override;

    void transfer(I2cMessage *messages, std::size_t count) override;
    WriteThenPoll writeThenPoll(I2cMessage &write, std::chrono::microseconds cycle, I2cMessage &poll) override;
    std::string name() const override;
    std::size_t maxReadLength() const override { return kMaxMessage; }
    std::size_t maxWriteLength() const override { return kMaxMessage; }
    std::chrono::microseconds elapsed() const override;
    void pause(std::chrono::microseconds time) override;

    // The code of the chip's fastest rate at or below that many kHz; its slowest for any slower.
    static uint8_t speedFor(const Chip &chip, unsigned kilohertz);

    // Takes effect with the next transfer, which carries the setting.
    void setSpeedCode(uint8_t speed);
    uint8_t speedCode() const { return speed_; }
    unsigned kilohertz() const { return chip_.rates.at(speed_); }

    // Bulk OUT transfers, each with the IN transfers that fetch its answer past the first.
    unsigned roundTrips() const { return session_.roundTrips(); }

private:
    struct Check {
        std::size_t answer;
        uint16_t address;
        const char *what;
    };
    struct Fetch {
        std::size_t answer;
        uint8_t *data;
        std::size_t length;
    };

    WchI2cStream begin();
    // How long the master waits for an exchange with that much on the bus.
    std::chrono::milliseconds timeout(std::size_t busBytes, std::chrono::microseconds waits) const;
    void encode(WchI2cStream &stream, const I2cMessage &message);
    void encodeRead(WchI2cStream &stream, const I2cMessage &message);
    // tail, tailAnswers: command and answer bytes that must share a packet with the checked last
    // byte, itself included.
    void encodeWrite(WchI2cStream &stream, const I2cMessage &message, std::size_t tail = 2,
                     std::size_t tailAnswers = 1);
    std::vector<uint8_t> exchange(const WchI2cStream &stream, std::chrono::milliseconds timeout);
    void awaitAll(std::vector<uint8_t> &answer, std::size_t length, std::chrono::milliseconds timeout);
    bool acknowledged(uint8_t answer) const { return (answer & chip_.ackMask) == chip_.ackValue; }
    // A refused byte among the answers come so far.
    bool refusedIn(const std::vector<uint8_t> &answer) const;
    void deliver(const std::vector<uint8_t> &answer, std::size_t checks) const;

    Chip chip_;
    UsbSession session_;
    uint8_t speed_;
    bool speedSent_ = false;
    std::vector<Check> checks_;
    std::vector<Fetch> fetches_;
};
