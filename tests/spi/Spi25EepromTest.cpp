#include "SimSpiEeprom.h"
#include "SimSpiMaster.h"
#include "Spi25ChipAccess.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiErrorText.h"
#include "StuckMiso.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

using testing::HasSubstr;

namespace {

const Spi25Type &tableEntry(const std::string &name)
{
    const Spi25Type *type = SpiChipTable::eepromByName(name);
    if (!type)
        throw std::invalid_argument("no table entry " + name);
    return *type;
}

} // namespace

// The production table's entry for a part against the model of its datasheet.
class Spi25Test : public testing::TestWithParam<const char *> {
protected:
    explicit Spi25Test(const SimSpiEepromSheet &sheet = SimSpiEepromSheet::byName("25LC640A"))
        : chip(std::make_shared<SimSpiEeprom>(sheet)), master(std::make_shared<SimSpiMaster>(chip))
    {
    }
    bool writeEnabled() const { return chip->status() & SpiStatusRegister::kWel; }

    std::shared_ptr<SimSpiEeprom> chip;
    std::shared_ptr<SimSpiMaster> master;
};

class Spi25RoundTrip : public Spi25Test {
protected:
    Spi25RoundTrip() : Spi25Test(SimSpiEepromSheet::byName(GetParam())) {}
};

TEST_P(Spi25RoundTrip, WholeChipThroughTheMemorySeam)
{
    Spi25ChipAccess access(master, tableEntry(GetParam()));
    const MemoryGeometry geometry = access.geometry();
    EXPECT_FALSE(geometry.needsErase());
    EXPECT_EQ(geometry.size, chip->sheet().size);
    EXPECT_EQ(geometry.pageSize, chip->sheet().pageSize);
    EXPECT_GE(geometry.pageTime, chip->sheet().writeCycle);

    std::mt19937 random(7);
    std::vector<uint8_t> data(access.size());
    for (uint8_t &byte : data)
        byte = static_cast<uint8_t>(random());
    // Replaces what was there: no erase needed.
    std::fill(chip->memory().begin(), chip->memory().end(), 0x00);
    for (uint32_t at = 0; at < data.size(); at += access.writeRun(at))
        access.write(at, data.data() + at, access.writeRun(at));
    EXPECT_EQ(chip->memory(), data);
    EXPECT_EQ(chip->writeCycles(), access.size() / chip->sheet().pageSize);
    std::vector<uint8_t> back(data.size());
    for (uint32_t at = 0; at < back.size(); at += access.readRun(at))
        access.read(at, back.data() + at, access.readRun(at));
    EXPECT_EQ(back, data);
    EXPECT_FALSE(writeEnabled());
}

INSTANTIATE_TEST_SUITE_P(Eeproms, Spi25RoundTrip, testing::Values("25LC040", "25LC640A", "25LC1024"));

// The 25x040's ninth address bit rides in bit 3 of the instruction: the upper 256 bytes are
// reached, and a sequential read runs across 0FFh into them.
TEST_F(Spi25Test, NinthAddressBitOfThe25x040)
{
    chip = std::make_shared<SimSpiEeprom>(SimSpiEepromSheet::byName("25LC040"));
    master = std::make_shared<SimSpiMaster>(chip);
    Spi25Eeprom eeprom(*master, tableEntry("25AA040"));
    const uint8_t low[2] = {0x11, 0x12}, high[2] = {0x21, 0x22};
    eeprom.write(0x0FE, low, 2);
    eeprom.write(0x100, high, 2);
    EXPECT_EQ(chip->memory()[0x0FE], 0x11);
    EXPECT_EQ(chip->memory()[0x100], 0x21);
    EXPECT_EQ(chip->memory()[0x000], 0xFF);
    uint8_t back[4];
    eeprom.read(0x0FE, back, 4);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{0x11, 0x12, 0x21, 0x22}));
    eeprom.read(0x1FF, back, 1);
    EXPECT_EQ(back[0], 0xFF);
    EXPECT_THROW(eeprom.read(0x1FF, back, 2), SpiError);
}

TEST_F(Spi25Test, ProtectionRefusedLiftedAndPutBack)
{
    chip->setStatus(0x84); // WPEN, upper quarter
    const uint8_t data[1] = {0x00};
    {
        Spi25ChipAccess refused(master, tableEntry("25LC640A"));
        const std::string message = messageOf([&] { refused.write(0, data, 1); });
        EXPECT_THAT(message, HasSubstr("block protection is on"));
        EXPECT_THAT(message, HasSubstr("BP0"));
        EXPECT_THAT(message, HasSubstr("WPEN is set"));
        EXPECT_THAT(message, HasSubstr("--unprotect"));
        EXPECT_EQ(chip->memory()[0], 0xFF);
    }
    {
        Spi25ChipAccess access(master, tableEntry("25LC640A"), true);
        access.write(0x1FE0, data, 1);
        EXPECT_EQ(chip->memory()[0x1FE0], 0x00);
        EXPECT_EQ(chip->status() & 0x0C, 0);
        access.restoreProtection();
        EXPECT_EQ(chip->status() & 0x8C, 0x84);
    }
    // WPEN and /WP low: the chip ignores the status write (WEL still set), or runs its cycle and
    // keeps the register (WEL cleared, BP0 still set; bits 4-6 read 1 on this part).
    chip->setWriteProtectPin(true);
    for (const bool endsCycle : {false, true}) {
        SCOPED_TRACE(endsCycle ? "cycle run" : "ignored");
        chip->setLockedStatusWriteEndsCycle(endsCycle);
        Spi25ChipAccess locked(master, tableEntry("25LC640A"), true);
        const std::string message = messageOf([&] { locked.write(0x1FE1, data, 1); });
        EXPECT_THAT(message, HasSubstr(endsCycle ? "kept its status register at F4h instead of F0h"
                                                 : "ignored the status register write"));
        EXPECT_THAT(message, HasSubstr("WPEN is set and the /WP pin held low"));
        chip->elapse(std::chrono::milliseconds(5));
        EXPECT_EQ(chip->memory()[0x1FE1], 0xFF);
        EXPECT_EQ(chip->status() & 0x8F, 0x84);
    }
}

// A write that would cross its page wraps to the page's start on the chip: it is refused before
// anything is sent. Up to the page's end it goes.
TEST_F(Spi25Test, AWriteCrossingAPageIsRefusedUnsent)
{
    Spi25Eeprom eeprom(*master, tableEntry("25LC640A"));
    const std::vector<uint8_t> data(33, 0x00);
    const std::vector<uint8_t> before = chip->memory();
    for (const auto &[address, count] : {std::pair<uint32_t, uint32_t>{0x1F, 2}, {0x41, 32}, {0x60, 33}, {0x1FFF, 2}}) {
        SCOPED_TRACE(address);
        const unsigned commands = master->commands();
        EXPECT_THAT(messageOf([&] { eeprom.write(address, data.data(), count); }), HasSubstr("does not fit one page"));
        EXPECT_EQ(master->commands(), commands);
    }
    EXPECT_EQ(chip->memory(), before);
    eeprom.write(0x1E, data.data(), 2);
    eeprom.write(0x40, data.data(), 32);
    EXPECT_EQ(chip->memory()[0x1F], 0x00);
    EXPECT_EQ(chip->memory()[0x5F], 0x00);
    EXPECT_EQ(chip->memory()[0x20], 0xFF);
}

// A status register is shown with the bits the part has: a 25LC640A's 7Ch once read
// "(BP0 BP1 bit 4 bit 5 bit 6)", the don't-care bits named as if they meant something.
TEST_F(Spi25Test, TheStatusRegisterNamesOnlyTheBitsThePartHas)
{
    const struct {
        const char *part;
        uint8_t status;
        const char *text;
    } cases[] = {
        {"25LC640A", 0x7C, "status register 7Ch (BP0 BP1)"},
        {"25LC640A", 0xF3, "status register F3h (WIP WEL WPEN)"},
        {"25LC040", 0xFC, "status register FCh (BP0 BP1)"},
        {"25LC040", 0x70, "status register 70h"},
    };
    for (const auto &c : cases) {
        SpiStatusRegister status(*master, tableEntry(c.part).status);
        EXPECT_EQ(status.text(c.status), c.text) << c.part;
    }
    const SpiFlashType *m25p20 = SpiChipTable::flashByName("M25P20");
    ASSERT_TRUE(m25p20);
    EXPECT_EQ(SpiStatusRegister(*master, m25p20->status).protection(0x7C),
              "block protection is on, status register 7Ch (BP0 BP1), so the chip ignores changes to its protected "
              "blocks");
}

TEST_F(Spi25Test, AFailureNeverLeavesWriteEnableSet)
{
    Spi25Eeprom eeprom(*master, tableEntry("25LC640A"));
    const uint8_t data[1] = {0x00};
    master->failBeforeCommand(master->commands() + 1);
    EXPECT_THAT(messageOf([&] { eeprom.write(0, data, 1); }), HasSubstr("stopped answering"));
    EXPECT_FALSE(writeEnabled());
    EXPECT_EQ(chip->memory()[0], 0xFF);
}

// A part slower than its datasheet: refused at the write cycle's maximum.
TEST_F(Spi25Test, BusyPastTheWriteCycle)
{
    static const SimSpiEepromSheet slow{"slow 25LC640A", 8192, 32, 2, false, true, std::chrono::milliseconds(20)};
    chip = std::make_shared<SimSpiEeprom>(slow);
    master = std::make_shared<SimSpiMaster>(chip);
    Spi25Eeprom eeprom(*master, tableEntry("25LC640A"));
    const uint8_t data[1] = {0x00};
    const auto before = master->elapsed();
    const std::string message = messageOf([&] { eeprom.write(0x40, data, 1); });
    EXPECT_THAT(message, HasSubstr("still busy"));
    EXPECT_THAT(message, HasSubstr("write at 0040,"));
    EXPECT_GE(master->elapsed() - before, std::chrono::milliseconds(5));
    EXPECT_LT(master->elapsed() - before, std::chrono::milliseconds(7));
    chip->elapse(std::chrono::milliseconds(20));
    EXPECT_FALSE(writeEnabled());
}

class Spi25NoChip : public testing::TestWithParam<uint8_t> {};

TEST_P(Spi25NoChip, EmptySocketIsNamed)
{
    auto master = std::make_shared<SimSpiMaster>(std::make_shared<StuckMiso>(GetParam()));
    Spi25ChipAccess access(master, tableEntry("25LC256"));
    uint8_t byte;
    EXPECT_THAT(messageOf([&] { access.read(0, &byte, 1); }), HasSubstr("no chip answers on the SPI socket"));
    EXPECT_THAT(messageOf([&] { access.write(0, &byte, 1); }), HasSubstr("25LC256 sits in the SPI socket"));
}

INSTANTIATE_TEST_SUITE_P(Levels, Spi25NoChip, testing::Values(0x00, 0xFF));
