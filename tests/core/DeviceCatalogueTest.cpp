/*
 * Pins down a table of seven device types, with their order, codes, sizes and families, and the
 * lookup by name. Selecting an entry sets the shared DeviceType and LastBlock, which keep their
 * values until the next selection, so a test that reads them has to select first.
 */
#include "DeviceCatalogue.h"
#include "SharedState.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceCatalogueTest, HoldsTheSevenTypesInMenuOrder)
{
    const struct {
        const char *menuItem;
        const char *name;
        int deviceType, lastBlock, bytes;
        DeviceFamily family;
    } expected[] = {
        {"N24c021", "24C02", 1, 0, 256, DeviceFamily::Family24C},
        {"N24c041", "24C04", 2, 1, 512, DeviceFamily::Family24C},
        {"N24c081", "24C08", 3, 3, 1024, DeviceFamily::Family24C},
        {"N24c161", "24C16", 4, 7, 2048, DeviceFamily::Family24C},
        {"SDA35261", "SDA3526", 6, 0, 256, DeviceFamily::FamilySda},
        {"SDA35461", "SDA3546", 7, 1, 512, DeviceFamily::FamilySda},
        {"SDA35861", "SDA3586", 8, 3, 1024, DeviceFamily::FamilySda},
    };
    const auto &entries = DeviceCatalogue::entries();
    // Stops the test on a wrong count, since the loop uses the same index for both lists and could
    // run past the end of expected.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        const DeviceEntry &entry = entries[i];
        EXPECT_EQ(entry.menuItem, expected[i].menuItem);
        EXPECT_EQ(entry.name, expected[i].name);
        EXPECT_EQ(entry.deviceType, expected[i].deviceType);
        EXPECT_EQ(entry.lastBlock, expected[i].lastBlock);
        EXPECT_EQ(entry.bytes, static_cast<uint32_t>(expected[i].bytes));
        // Blocks count from 0 and hold 256 bytes each, so a last block of 7 gives 8 * 256 = 2048.
        EXPECT_EQ(entry.bytes, DeviceCatalogue::sizeFor(entry.lastBlock));
        EXPECT_EQ(entry.family, expected[i].family);
        EXPECT_EQ(DeviceCatalogue::isSdaFamily(entry.deviceType),
                  entry.family == DeviceFamily::FamilySda);
    }
}

TEST(DeviceCatalogueTest, FindsByNameIgnoringCase)
{
    ASSERT_NE(DeviceCatalogue::findByName("sda3546"), nullptr);
    EXPECT_EQ(DeviceCatalogue::findByName("sda3546")->deviceType, 7);
    EXPECT_EQ(DeviceCatalogue::findByName("24c16")->lastBlock, 7);
    EXPECT_EQ(DeviceCatalogue::findByName("24C32"), nullptr);
    // The whole name has to match; the start of several names finds nothing.
    EXPECT_EQ(DeviceCatalogue::findByName("24C0"), nullptr);
}

TEST(DeviceCatalogueTest, FamilyRuleCountsFiveAs24C)
{
    EXPECT_FALSE(DeviceCatalogue::isSdaFamily(5));
    EXPECT_TRUE(DeviceCatalogue::isSdaFamily(6));
    // 256 blocks of 256 bytes, one more than 16 bits can hold.
    EXPECT_EQ(DeviceCatalogue::sizeFor(255), 65536u);
}

TEST(DeviceCatalogueTest, SelectingSetsBothCodesAndReplacesTheLastChoice)
{
    // Sets 4 and 7 first, so that a code left over from this choice would show below.
    DeviceCatalogue::select(*DeviceCatalogue::findByName("24C16"));
    DeviceCatalogue::select(*DeviceCatalogue::findByName("SDA3526"));
    EXPECT_EQ(DeviceType, 6);
    EXPECT_EQ(LastBlock, 0);
}

} // namespace
