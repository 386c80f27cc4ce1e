#include "portcon.h"

#include "TPORT.h"

#include <chrono>

namespace {

// 100 kHz standard mode: SCL low at least 4.7 us, high at least 4.0 us.
constexpr std::chrono::microseconds kHalfPeriod{5};
constexpr uint32_t kDelayCounts = 2500;

uint8_t control24C(uint8_t block) { return static_cast<uint8_t>(0xA0 | (block * 2)); }
uint8_t controlSda(uint8_t block) { return static_cast<uint8_t>(0xA0 | (block * 4)); }

uint8_t sensedSda()
{
    return (PortIO.ReadPort(StatusPort) >> 4) & 1;
}

uint8_t randomRead(uint8_t control, uint8_t address)
{
    PortIO.WritePort(DataPort, 255);
    PortIO.WritePort(ControlPort, 255);
    BusStart();
    SendByte(control);
    ReadAck();
    SendByte(address);
    ReadAck();
    BusStart();
    SendByte(static_cast<uint8_t>(control | 1));
    ReadAck();
    const uint8_t value = ReceiveByte();
    ReadAck();
    BusStop();
    return value;
}

void byteWrite(uint8_t control, uint8_t address, uint8_t data)
{
    BusStart();
    SendByte(control);
    ReadAck();
    SendByte(address);
    ReadAck();
    SendByte(data);
    ReadAck();
    BusStop();
}

} // namespace

void SdaLow()
{
    PortIO.WritePort(ControlPort, 0);
    BusDelay();
}

void SdaHigh()
{
    PortIO.WritePort(ControlPort, 1);
    BusDelay();
}

void SclLow()
{
    PortIO.WritePort(DataPort, 0);
    BusDelay();
}

void SclHigh()
{
    PortIO.WritePort(DataPort, 1);
    BusDelay();
}

void BusDelay()
{
    const auto start = std::chrono::steady_clock::now();
    // volatile keeps the optimiser from removing the fixed count.
    for (volatile uint32_t count = 0; count < kDelayCounts; count = count + 1) {
    }
    while (std::chrono::steady_clock::now() - start < kHalfPeriod) {
    }
}

void BusStart()
{
    SdaHigh();
    SclHigh();
    SdaLow();
    SclLow();
}

void BusStop()
{
    SdaLow();
    SclHigh();
    SdaHigh();
    SclLow();
}

uint8_t ReadAck()
{
    SdaHigh();
    SclHigh();
    const uint8_t bit = sensedSda();
    SclLow();
    return bit;
}

void SendByte(uint8_t value)
{
    for (int bit = 7; bit >= 0; --bit) {
        if ((value >> bit) & 1)
            SdaHigh();
        else
            SdaLow();
        SclHigh();
        SclLow();
    }
}

uint8_t ReceiveByte()
{
    SdaHigh();
    uint8_t result = 0;
    for (int i = 0; i < 8; ++i) {
        SclHigh();
        const uint8_t bit = sensedSda();
        SclLow();
        result = static_cast<uint8_t>((result << 1) | bit);
    }
    return result;
}

uint8_t ReadByte24C(uint8_t block, uint8_t address)
{
    return randomRead(control24C(block), address);
}

uint8_t ReadByteSda(uint8_t block, uint8_t address)
{
    return randomRead(controlSda(block), address);
}

uint8_t WriteByte24C(uint8_t block, uint8_t address, uint8_t data)
{
    byteWrite(control24C(block), address, data);
    uint8_t ack = 1;
    for (int polls = 0; polls < kMaxPolls && ack != 0; ++polls)
        ack = PollAck(block);
    return ack;
}

uint8_t WriteByteSda(uint8_t block, uint8_t address, uint8_t data)
{
    byteWrite(controlSda(block), address, data);
    return 0;
}

uint8_t PollAck(uint8_t block)
{
    BusStart();
    SendByte(control24C(block));
    const uint8_t ack = ReadAck();
    BusStop();
    return ack;
}
