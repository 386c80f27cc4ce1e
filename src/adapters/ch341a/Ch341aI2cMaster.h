#pragma once

#include "WchI2cMaster.h"

#include <cstdint>
#include <memory>

// The CH341A's I2C side (1a86:5512): the WCH I2C stream in 32-byte packets, an acknowledge
// answered only for a byte sent on its own (bit 7 set when refused), four SCL rates.
class Ch341aI2cMaster : public WchI2cMaster {
public:
    // The SCL rates the chip offers, as its stream's speed bits.
    enum class Speed : uint8_t { Khz20 = 0, Khz100 = 1, Khz400 = 2, Khz750 = 3 };

    explicit Ch341aI2cMaster(std::shared_ptr<UsbBulkPipe> pipe, Speed speed = Speed::Khz100);

    void setSpeed(Speed speed) { setSpeedCode(static_cast<uint8_t>(speed)); }
    Speed speed() const { return static_cast<Speed>(speedCode()); }
    static unsigned kilohertz(Speed speed);
    // The fastest rate at or below that many kHz; 20 kHz for any slower.
    static Speed speedFor(unsigned kilohertz);
    using WchI2cMaster::kilohertz;

    static const Chip &chip();
};
