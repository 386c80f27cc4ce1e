#include "EepromChipAccess.h"

#include "I2cMaster.h"

#include <algorithm>

EepromChipAccess::EepromChipAccess(std::shared_ptr<I2cMaster> master, const EepromType &type, Mode mode)
    : master_(std::move(master)), protocol_(*master_, type), mode_(mode)
{
}

uint32_t EepromChipAccess::readRun(uint32_t address) const
{
    if (mode_ == Mode::Bytes)
        return 1;
    return std::min(kReadRun - address % kReadRun, size() - address);
}

uint32_t EepromChipAccess::writeRun(uint32_t address) const
{
    const EepromType &type = protocol_.type();
    if (mode_ == Mode::Bytes || !type.pageWrites())
        return 1;
    const uint32_t inPage = type.pageSize - address % type.pageSize;
    return std::min({inPage, size() - address, static_cast<uint32_t>(master_->maxWriteLength() - type.addressBytes)});
}

void EepromChipAccess::read(uint32_t address, uint8_t *data, uint32_t count)
{
    protocol_.read(address, data, count);
}

void EepromChipAccess::write(uint32_t address, const uint8_t *data, uint32_t count)
{
    protocol_.write(address, data, count);
}

MemoryGeometry EepromChipAccess::geometryOf(const EepromType &type)
{
    MemoryGeometry geometry;
    geometry.size = type.size;
    geometry.pageSize = type.pageWrites() ? type.pageSize : 1;
    geometry.pageTime = type.writeCycle;
    return geometry;
}
