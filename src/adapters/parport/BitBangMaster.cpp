#include "BitBangMaster.h"

#include "I2cError.h"
#include "portcon.h"

namespace {

// Line changes of the driver's routines; each is held for one half period.
constexpr uint64_t kStartChanges = 4;
constexpr uint64_t kStopChanges = 4;
constexpr uint64_t kByteChanges = 24;
constexpr uint64_t kReceiveChanges = 17;
constexpr uint64_t kAckChanges = 3;
constexpr std::chrono::microseconds kHalfPeriod{5};


} // namespace

void BitBangMaster::transfer(I2cMessage *messages, std::size_t count)
{
    for (std::size_t m = 0; m < count; ++m) {
        const I2cMessage &message = messages[m];
        BusStart();
        lineChanges_ += kStartChanges;
        if (!send(static_cast<uint8_t>(message.address << 1 | (message.read ? 1 : 0)))) {
            stop();
            throw NoAcknowledge::refused(message.address, name(), "address");
        }
        for (std::size_t i = 0; i < message.length; ++i) {
            if (message.read) {
                message.data[i] = receive(i + 1 < message.length);
            } else if (!send(message.data[i])) {
                stop();
                throw NoAcknowledge::refused(message.address, name(), "data byte");
            }
        }
    }
    stop();
}

bool BitBangMaster::send(uint8_t value)
{
    SendByte(value);
    lineChanges_ += kByteChanges + kAckChanges;
    return ReadAck() == 0;
}

uint8_t BitBangMaster::receive(bool acknowledge)
{
    const uint8_t value = ReceiveByte();
    lineChanges_ += kReceiveChanges + kAckChanges;
    if (acknowledge) {
        // The master holds SDA low through the ninth clock: the target goes on to the next byte.
        SdaLow();
        SclHigh();
        SclLow();
    } else {
        ReadAck();
    }
    return value;
}

void BitBangMaster::stop()
{
    BusStop();
    lineChanges_ += kStopChanges;
}

std::chrono::microseconds BitBangMaster::elapsed() const
{
    return kHalfPeriod * static_cast<int64_t>(lineChanges_);
}
