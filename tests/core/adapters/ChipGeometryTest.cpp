#include "DeviceCatalogue.h"
#include "EepromChipAccess.h"
#include "PortChipAccess.h"
#include "SimByteBus.h"
#include "SimI2cMaster.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

void expectEepromGeometry(const MemoryGeometry &geometry, const EepromType &type, const std::string &how)
{
    SCOPED_TRACE(std::string(type.name) + " " + how);
    EXPECT_EQ(geometry.size, type.size);
    // An SDA chip takes one byte per write cycle.
    EXPECT_EQ(geometry.pageSize, type.family == EepromFamily::Sda ? 1u : type.pageSize);
    EXPECT_EQ(geometry.pageTime, type.writeCycle);
    EXPECT_FALSE(geometry.needsErase());
    EXPECT_EQ(geometry.chipEraseTime.count(), 0);
}

// Every EEPROM, on the parallel port's byte transactions and on a message-level master in
// either mode, is a memory of its own pages and write cycle that needs no erase.
TEST(ChipGeometryTest, EveryEepromIsItsPagesWithoutErase)
{
    const auto master = std::make_shared<SimI2cMaster>(std::make_shared<SimByteBus>());
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        if (!entry.type)
            continue; // SPI and Microwire memories: their own tests
        for (auto mode : {EepromChipAccess::Mode::Bytes, EepromChipAccess::Mode::Fast})
            expectEepromGeometry(EepromChipAccess(master, *entry.type, mode).geometry(), *entry.type, "on I2C");
        if (entry.classic()) {
            DeviceCatalogue::select(entry);
            expectEepromGeometry(PortChipAccess().geometry(), *entry.type, "on the parallel port");
        }
    }
}

} // namespace
