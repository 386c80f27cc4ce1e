#include "Ch341aI2cMaster.h"

#include "Ch341aUsb.h"

const WchI2cMaster::Chip &Ch341aI2cMaster::chip()
{
    // Bits 6-0 of an acknowledge answer are not documented: only bit 7 counts.
    static const Chip ch341a{"CH341A", {Ch341aUsb::kPacketSize, 32, false, 0x03}, &Ch341aUsb::errors(),
                             {20, 100, 400, 750}, 0x80, 0x00, 20, false};
    return ch341a;
}

Ch341aI2cMaster::Ch341aI2cMaster(std::shared_ptr<UsbBulkPipe> pipe, Speed speed)
    : WchI2cMaster(std::move(pipe), chip(), static_cast<uint8_t>(speed))
{
}

unsigned Ch341aI2cMaster::kilohertz(Speed speed)
{
    return chip().rates.at(static_cast<unsigned>(speed));
}

Ch341aI2cMaster::Speed Ch341aI2cMaster::speedFor(unsigned kilohertz)
{
    return static_cast<Speed>(WchI2cMaster::speedFor(chip(), kilohertz));
}
