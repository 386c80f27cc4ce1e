#include "PortChipAccess.h"

#include "DeviceCatalogue.h"
#include "EepromChipAccess.h"
#include "SharedState.h"
#include "portcon.h"

PortChipAccess::PortChipAccess() : size_(DeviceCatalogue::sizeFor(LastBlock))
{
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        if (entry.classic() && entry.deviceType == DeviceType)
            geometry_ = EepromChipAccess::geometryOf(*entry.type);
    }
    geometry_.size = size_;
}

void PortChipAccess::read(uint32_t address, uint8_t *data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, ++address) {
        const auto block = static_cast<uint8_t>(address >> 8);
        const auto offset = static_cast<uint8_t>(address);
        data[i] = DeviceCatalogue::isSdaFamily(DeviceType) ? ReadByteSda(block, offset)
                                                           : ReadByte24C(block, offset);
    }
}

void PortChipAccess::write(uint32_t address, const uint8_t *data, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i, ++address) {
        const auto block = static_cast<uint8_t>(address >> 8);
        const auto offset = static_cast<uint8_t>(address);
        if (DeviceCatalogue::isSdaFamily(DeviceType))
            WriteByteSda(block, offset, data[i]);
        else
            WriteByte24C(block, offset, data[i]);
    }
}
