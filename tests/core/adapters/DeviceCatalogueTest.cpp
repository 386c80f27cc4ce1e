#include "DeviceCatalogue.h"
#include "SharedState.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The classic seven first, with their codes; then the other 24C sizes, without a code; then the
// SPI memories (SpiMemoriesFollowByFamily).
TEST(DeviceCatalogueTest, HoldsTheClassicTypesInMenuOrderThenTheOtherSizes)
{
    const struct {
        const char *menuItem;
        const char *name;
        int deviceType, lastBlock;
        uint32_t bytes;
        uint16_t page;
        uint8_t addressBytes;
        EepromFamily family;
    } expected[] = {
        {"N24c021", "24C02", 1, 0, 256, 8, 1, EepromFamily::C24},
        {"N24c041", "24C04", 2, 1, 512, 16, 1, EepromFamily::C24},
        {"N24c081", "24C08", 3, 3, 1024, 16, 1, EepromFamily::C24},
        {"N24c161", "24C16", 4, 7, 2048, 16, 1, EepromFamily::C24},
        {"SDA35261", "SDA3526", 6, 0, 256, 8, 1, EepromFamily::Sda},
        {"SDA35461", "SDA3546", 7, 1, 512, 8, 1, EepromFamily::Sda},
        {"SDA35861", "SDA3586", 8, 3, 1024, 8, 1, EepromFamily::Sda},
        {"N24c011", "24C01", 0, 0, 128, 8, 1, EepromFamily::C24},
        {"N24c321", "24C32", 0, 0, 4096, 32, 2, EepromFamily::C24},
        {"N24c641", "24C64", 0, 0, 8192, 32, 2, EepromFamily::C24},
        {"N24c1281", "24C128", 0, 0, 16384, 64, 2, EepromFamily::C24},
        {"N24c2561", "24C256", 0, 0, 32768, 64, 2, EepromFamily::C24},
        {"N24c5121", "24C512", 0, 0, 65536, 128, 2, EepromFamily::C24},
        {"N24cm011", "24CM01", 0, 0, 131072, 256, 2, EepromFamily::C24},
        {"N24lc10251", "24LC1025", 0, 0, 131072, 128, 2, EepromFamily::C24},
        {"N24lc10261", "24LC1026", 0, 0, 131072, 128, 2, EepromFamily::C24},
        {"N24cm021", "24CM02", 0, 0, 262144, 256, 2, EepromFamily::C24},
    };
    const auto &all = DeviceCatalogue::entries();
    const auto firstSpi = std::find_if(all.begin(), all.end(), [](const DeviceEntry &entry) { return entry.spi; });
    const std::vector<DeviceEntry> entries(all.begin(), firstSpi);
    EXPECT_TRUE(std::all_of(firstSpi, all.end(), [](const DeviceEntry &entry) { return !entry.type; }));
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        const DeviceEntry &entry = entries[i];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.menuItem, expected[i].menuItem);
        EXPECT_EQ(entry.name, expected[i].name);
        EXPECT_EQ(entry.deviceType, expected[i].deviceType);
        EXPECT_EQ(entry.lastBlock, expected[i].lastBlock);
        EXPECT_EQ(entry.bytes(), expected[i].bytes);
        EXPECT_EQ(entry.type->pageSize, expected[i].page);
        EXPECT_EQ(entry.type->addressBytes, expected[i].addressBytes);
        EXPECT_EQ(entry.type->family, expected[i].family);
        if (entry.classic()) {
            EXPECT_EQ(entry.bytes(), DeviceCatalogue::sizeFor(entry.lastBlock));
            EXPECT_EQ(DeviceCatalogue::isSdaFamily(entry.deviceType), entry.type->family == EepromFamily::Sda);
        }
    }
}

// The bus address of every byte: block bits in the low bits of the address (24C family) or
// one above (SDA family), one or two word-address bytes.
TEST(DeviceCatalogueTest, AddressesEveryByteOfEachSize)
{
    const struct {
        const char *name;
        uint32_t address;
        uint8_t busAddress;
        uint32_t word;
    } cases[] = {
        {"24C01", 0x7F, 0x50, 0x7F},       {"24C16", 0x7FF, 0x57, 0xFF},    {"24C04", 0x100, 0x51, 0x00},
        {"SDA3586", 0x3FF, 0x56, 0xFF},    {"SDA3546", 0x100, 0x52, 0x00},  {"24C512", 0xFFFF, 0x50, 0xFFFF},
        {"24CM01", 0x1FFFF, 0x51, 0xFFFF}, {"24CM02", 0x2ABCD, 0x52, 0xABCD}, {"24LC1025", 0x1FFFF, 0x54, 0xFFFF},
        {"24LC1026", 0x10000, 0x51, 0x0000},
    };
    for (const auto &c : cases) {
        const EepromType &type = *DeviceCatalogue::findByName(c.name)->type;
        EXPECT_EQ(type.busAddress(c.address), c.busAddress) << c.name;
        EXPECT_EQ(type.wordAddress(c.address), c.word) << c.name;
        EXPECT_EQ(type.controlByte(c.address), c.busAddress << 1) << c.name;
    }
    EXPECT_EQ(DeviceCatalogue::findByName("24c1024"), DeviceCatalogue::findByName("24CM01")) << "sold under both";
    // The names printed on the chips of other makers, where addressing and page agree.
    for (const auto &[printed, type] : {std::pair{"M24M01", "24CM01"}, std::pair{"at24cm01", "24CM01"},
                                        std::pair{"24LC02B", "24C02"}, std::pair{"CAT24C256", "24C256"},
                                        std::pair{"24AA1025", "24LC1025"}, std::pair{"24FC1026", "24LC1026"}})
        EXPECT_EQ(DeviceCatalogue::findByName(printed), DeviceCatalogue::findByName(type)) << printed;
}

// The SPI memories by family in menu order, each found by its name (25AA as 25LC), sized by the
// chip table or (0) by the chip's SFDP table, and spi-flash last.
TEST(DeviceCatalogueTest, SpiMemoriesFollowByFamily)
{
    const std::vector<std::string> families = DeviceCatalogue::spiFamilies();
    std::size_t rank = 0;
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        if (!entry.spi)
            continue;
        const std::size_t at = std::find(families.begin(), families.end(), entry.family) - families.begin();
        ASSERT_LT(at, families.size()) << entry.name;
        EXPECT_GE(at, rank) << entry.name;
        rank = at;
        EXPECT_EQ(DeviceCatalogue::findByName(entry.name), &entry) << entry.name;
        EXPECT_TRUE(entry.pageWrites());
    }
    const struct {
        const char *name;
        const char *family;
        uint32_t bytes;
    } cases[] = {
        {"w25q32", "Winbond W25Q", 4u << 20}, {"W25Q16", "Winbond W25Q", 0},
        {"M25P20", "ST/Micron M25P, N25Q", 256u << 10}, {"25AA1024", "Microchip 25xx", 128u << 10},
        {"AT25040B", "Microchip (Atmel) AT25", 512}, {"M95256", "ST M95", 32768},
        {"CAT25M02", "onsemi CAT25", 256u << 10}, {"25LC160B-I/SN", "Microchip 25xx", 2048},
        {"spi-flash", "Any SPI flash (SFDP)", 0},
        {"W25Q256", "Winbond W25Q", 32u << 20},
        {"MT25QL256", "ST/Micron M25P, N25Q", 32u << 20}, {"MX66L1G45G", "Macronix MX25L", 0},
        {"S25FL256S", "Spansion S25FL", 0}, {"IS25LP256", "ISSI IS25", 0},
    };
    for (const auto &c : cases) {
        const DeviceEntry *entry = DeviceCatalogue::findByName(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->family, c.family) << c.name;
        EXPECT_EQ(entry->bytes(), c.bytes) << c.name;
    }
    const auto lastSpi = std::find_if(DeviceCatalogue::entries().rbegin(), DeviceCatalogue::entries().rend(),
                                      [](const DeviceEntry &entry) { return entry.spi; });
    EXPECT_EQ(lastSpi->name, "spi-flash");
}

// The 93Cxx last, each size in both organisations, found by any maker's name that says it.
TEST(DeviceCatalogueTest, MicrowirePartsComeLastInBothOrganisations)
{
    const auto &all = DeviceCatalogue::entries();
    const auto first = std::find_if(all.begin(), all.end(), [](const DeviceEntry &entry) { return entry.microwire; });
    ASSERT_EQ(all.end() - first, 10);
    EXPECT_TRUE(std::all_of(first, all.end(), [](const DeviceEntry &entry) {
        return entry.microwire && entry.family == DeviceCatalogue::kMicrowireFamily && entry.pageWrites();
    }));
    EXPECT_EQ(DeviceCatalogue::findByName("93lc46b"), DeviceCatalogue::findByName("93C46-x16"));
    EXPECT_EQ(DeviceCatalogue::findByName("93AA86A")->bytes(), 2048u);
    EXPECT_EQ(&DeviceCatalogue::findMicrowire("AT93C66", 16), DeviceCatalogue::findByName("93C66-x16"));
    EXPECT_EQ(DeviceCatalogue::findByName("93C66"), nullptr) << "its ORG pin decides";
    EXPECT_THROW(DeviceCatalogue::findMicrowire("93C66", 0), std::invalid_argument);
}

TEST(DeviceCatalogueTest, FindsByNameIgnoringCase)
{
    ASSERT_NE(DeviceCatalogue::findByName("sda3546"), nullptr);
    EXPECT_EQ(DeviceCatalogue::findByName("sda3546")->deviceType, 7);
    EXPECT_EQ(DeviceCatalogue::findByName("24c16")->lastBlock, 7);
    EXPECT_EQ(DeviceCatalogue::findByName("24C33"), nullptr);
    EXPECT_EQ(DeviceCatalogue::findByName("24C0"), nullptr);
}

TEST(DeviceCatalogueTest, FamilyRuleCountsFiveAs24C)
{
    EXPECT_FALSE(DeviceCatalogue::isSdaFamily(5));
    EXPECT_TRUE(DeviceCatalogue::isSdaFamily(6));
    EXPECT_EQ(DeviceCatalogue::sizeFor(255), 65536u);
}

TEST(DeviceCatalogueTest, SelectingSetsBothCodesAndReplacesTheLastChoice)
{
    DeviceCatalogue::select(*DeviceCatalogue::findByName("24C16"));
    DeviceCatalogue::select(*DeviceCatalogue::findByName("SDA3526"));
    EXPECT_EQ(DeviceType, 6);
    EXPECT_EQ(LastBlock, 0);
}

} // namespace
