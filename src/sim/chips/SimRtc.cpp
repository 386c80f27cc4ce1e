#include "SimRtc.h"

// Control, time, alarm, clock-out and timer registers as a running clock might hold them.
SimRtc::SimRtc()
    : registers_{0x00, 0x00, 0x31, 0x42, 0x09, 0x16, 0x03, 0x12, 0x26, 0x80, 0x80, 0x80, 0x80, 0x83, 0x03, 0x00}
{
}

void SimRtc::start()
{
    pointerTaken_ = false;
}

bool SimRtc::select(uint8_t control, uint64_t)
{
    pointerTaken_ = false;
    return (control >> 1) == kAddress;
}

bool SimRtc::receive(uint8_t value)
{
    if (!pointerTaken_) {
        pointer_ = value % kRegisters;
        pointerTaken_ = true;
        return true;
    }
    registers_[pointer_] = value;
    ++registerWrites_;
    pointer_ = static_cast<uint8_t>((pointer_ + 1) % kRegisters);
    return true;
}

uint8_t SimRtc::transmit()
{
    const uint8_t value = registers_[pointer_];
    pointer_ = static_cast<uint8_t>((pointer_ + 1) % kRegisters);
    return value;
}
