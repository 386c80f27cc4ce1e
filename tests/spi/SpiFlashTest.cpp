#include "RandomBytes.h"
#include "SfdpDumps.h"
#include "SfdpTable.h"
#include "SimSpiFlash.h"
#include "SimSpiMaster.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiErrorText.h"
#include "SpiFlash.h"
#include "SpiFlashChipAccess.h"
#include "StuckMiso.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

using testing::HasSubstr;

namespace {

// A 256 Mbit part as JESD216 describes one: 3- or 4-byte addresses, the 4-byte opcodes.
SimSpiFlashSheet sheet256Mbit()
{
    SimSpiFlashSheet sheet = SimSpiFlashSheet::byName("W25Q32");
    sheet.name = "256 Mbit";
    sheet.jedecId = {0xEF, 0x40, 0x19};
    sheet.size = 32 * 1024 * 1024;
    sheet.fourByteOpcodes = true;
    for (SimSpiFlashSheet::Erase &erase : sheet.erases)
        erase.fourByteOpcode = erase.opcode == 0x20 ? 0x21 : erase.opcode == 0x52 ? 0x5C : 0xDC;
    return sheet;
}

// A 256 Mbit part driven as the MX25L25635E: no 4-byte opcodes, only its 4-byte address mode,
// entered with WEL set as the weakest parts ask; its SFDP as read from the real chip.
SimSpiFlashSheet sheetAddressMode()
{
    SimSpiFlashSheet sheet = sheet256Mbit();
    sheet.name = "MX25L25635E";
    sheet.jedecId = {0xC2, 0x20, 0x19};
    sheet.fourByteOpcodes = false;
    for (SimSpiFlashSheet::Erase &erase : sheet.erases)
        erase.fourByteOpcode = 0;
    sheet.addressMode = true;
    sheet.enterNeedsWel = true;
    sheet.sfdpDump = sfdpDump("mx25l25635e");
    return sheet;
}

} // namespace

class SpiFlashTest : public testing::Test {
protected:
    explicit SpiFlashTest(const SimSpiFlashSheet &sheet = SimSpiFlashSheet::byName("W25Q32"))
        : chip(std::make_shared<SimSpiFlash>(sheet)), master(std::make_shared<SimSpiMaster>(chip))
    {
    }

    SpiFlashType sfdpType() { return SpiFlash::readSfdp(*master, SpiFlash::readJedecId(*master)).type("spi-flash", SpiFlash::readJedecId(*master)); }
    bool writeEnabled() const { return chip->status() & SpiStatusRegister::kWel; }
    void letChipFinish() { chip->elapse(std::chrono::seconds(100)); }

    std::shared_ptr<SimSpiFlash> chip;
    std::shared_ptr<SimSpiMaster> master;
};

TEST_F(SpiFlashTest, DescribedByItsJedecIdAndSfdp)
{
    const std::array<uint8_t, 3> id{0xEF, 0x40, 0x16};
    EXPECT_EQ(SpiFlash::readJedecId(*master), id);
    const SpiFlashType type = sfdpType();
    EXPECT_EQ(type.jedecIdText(), "EF 40 16");
    EXPECT_EQ(type.size, 4u * 1024 * 1024);
    EXPECT_EQ(type.pageSize, 256u);
    ASSERT_EQ(type.eraseCommands.size(), 3u);
    EXPECT_EQ(type.eraseCommands[0].opcode, 0x20);
    EXPECT_EQ(type.eraseCommands[1].size, 32768u);
    EXPECT_EQ(type.eraseCommands[2].opcode, 0xD8);
    // The table's maxima cover the datasheet's (it may round them up, never down).
    EXPECT_GE(type.eraseCommands[0].maxTime, std::chrono::milliseconds(400));
    EXPECT_GE(type.pageMaxTime, std::chrono::milliseconds(3));
    EXPECT_GE(type.chipEraseMaxTime, std::chrono::seconds(50));
}

TEST_F(SpiFlashTest, RoundTripThroughTheMemorySeam)
{
    SpiFlashChipAccess access(master, sfdpType());
    const MemoryGeometry geometry = access.geometry();
    ASSERT_TRUE(geometry.needsErase());
    EXPECT_EQ(geometry.eraseTypes.front().size, 4096u);

    // Programs pages from an odd start, a run at most up to the end of a page.
    const uint32_t start = 0x12345;
    const std::vector<uint8_t> data = randomBytes(6000, 1);
    for (uint32_t done = 0; done < data.size();) {
        const uint32_t run = std::min<uint32_t>(access.writeRun(start + done), data.size() - done);
        EXPECT_LE((start + done) % 256 + run, 256u);
        access.write(start + done, data.data() + done, run);
        done += run;
    }
    std::vector<uint8_t> back(data.size());
    for (uint32_t done = 0; done < back.size();) {
        const uint32_t run = std::min<uint32_t>(access.readRun(start + done), back.size() - done);
        access.read(start + done, back.data() + done, run);
        done += run;
    }
    EXPECT_EQ(back, data);
    EXPECT_FALSE(writeEnabled());

    // A 4 KB erase clears its block only; a 32 KB one and the chip erase clear theirs.
    access.erase(0x12000, 4096);
    EXPECT_TRUE(std::all_of(chip->memory().begin() + 0x12000, chip->memory().begin() + 0x13000,
                            [](uint8_t byte) { return byte == 0xFF; }));
    EXPECT_EQ(chip->memory()[0x13000], data[0x13000 - start]);
    access.erase(0x10000, 32768);
    EXPECT_EQ(chip->memory()[0x13000], 0xFF);
    chip->memory()[0x3FFFFF] = 0x00;
    access.eraseChip();
    EXPECT_EQ(chip->memory()[0x3FFFFF], 0xFF);
    EXPECT_EQ(chip->erases(), 3u);
}

TEST_F(SpiFlashTest, ProgrammingOnlyClearsBits)
{
    SpiFlash flash(*master, sfdpType());
    const uint8_t first[2] = {0xF0, 0x3C};
    const uint8_t second[2] = {0x0F, 0xFF};
    flash.program(0x100, first, 2);
    flash.program(0x100, second, 2);
    uint8_t back[2];
    flash.read(0x100, back, 2);
    EXPECT_EQ(back[0], 0x00);
    EXPECT_EQ(back[1], 0x3C);
}

// Write enable, the program, its wait and the status read go to the adapter together.
TEST_F(SpiFlashTest, APageCostsOneRun)
{
    SpiFlash flash(*master, sfdpType());
    const std::vector<uint8_t> page = randomBytes(256, 2);
    const unsigned before = master->runs();
    flash.program(0x4000, page.data(), 256);
    EXPECT_EQ(master->runs() - before, 1u);
    EXPECT_THROW(flash.program(0x4001, page.data(), 256), SpiError);
}

// A program past its page's end would wrap to the page's start: refused before anything is sent.
TEST_F(SpiFlashTest, AProgramCrossingAPageIsRefusedUnsent)
{
    SpiFlash flash(*master, sfdpType());
    const std::vector<uint8_t> data(257, 0x00);
    for (const auto &[address, count] : {std::pair<uint32_t, uint32_t>{0x40FF, 2}, {0x4080, 129}, {0x4100, 257},
                                         {0x3FFFFF, 2}}) {
        SCOPED_TRACE(address);
        const unsigned commands = master->commands();
        EXPECT_THAT(messageOf([&] { flash.program(address, data.data(), count); }), HasSubstr("does not fit one page"));
        EXPECT_EQ(master->commands(), commands);
    }
    EXPECT_EQ(chip->programs(), 0u);
    flash.program(0x40FE, data.data(), 2);
    EXPECT_EQ(chip->memory()[0x40FF], 0x00);
    EXPECT_EQ(chip->memory()[0x4000], 0xFF);
}

// A chip slower than its datasheet allows: polled until the deadline, then refused with the times.
TEST_F(SpiFlashTest, BusyPastTheDeadline)
{
    SpiFlash flash(*master, sfdpType());
    chip->setTimeFactor(40);
    const auto before = master->elapsed();
    const std::string message = messageOf([&] { flash.erase(0x1000, 4096); });
    EXPECT_THAT(message, HasSubstr("still busy"));
    EXPECT_THAT(message, HasSubstr("4 KB erase at 001000,"));
    EXPECT_THAT(message, HasSubstr("its datasheet allows"));
    const auto waited = master->elapsed() - before;
    EXPECT_GE(waited, flash.type().eraseCommands[0].maxTime);
    EXPECT_LT(waited, flash.type().eraseCommands[0].maxTime * 5 / 4);
    letChipFinish();
    EXPECT_FALSE(writeEnabled());
}

// The adapter fails between write enable and the program: the latch is cleared on the way out.
TEST_F(SpiFlashTest, AFailureNeverLeavesWriteEnableSet)
{
    SpiFlash flash(*master, sfdpType());
    const uint8_t data[4] = {1, 2, 3, 4};
    master->failBeforeCommand(master->commands() + 1);
    EXPECT_THAT(messageOf([&] { flash.program(0, data, 4); }), HasSubstr("stopped answering"));
    EXPECT_FALSE(writeEnabled());
    EXPECT_EQ(chip->programs(), 0u);

    master->failBeforeCommand(master->commands() + 2);
    EXPECT_THROW(flash.erase(0, 4096), SpiError);
    letChipFinish();
    EXPECT_FALSE(writeEnabled());
}

TEST_F(SpiFlashTest, ProtectedChipIsRefusedWithTheRemedy)
{
    chip->setStatus(0x1C);
    chip->memory()[0] = 0x55;
    SpiFlashChipAccess access(master, sfdpType());
    const uint8_t data[1] = {0x00};
    const std::string message = messageOf([&] { access.write(0, data, 1); });
    EXPECT_THAT(message, HasSubstr("block protection is on"));
    EXPECT_THAT(message, HasSubstr("BP0 BP1 BP2"));
    EXPECT_THAT(message, HasSubstr("--unprotect"));
    EXPECT_THROW(access.erase(0, 4096), SpiError);
    EXPECT_THROW(access.eraseChip(), SpiError);
    EXPECT_EQ(chip->memory()[0], 0x55);
    EXPECT_EQ(chip->status(), 0x1C);
}

TEST_F(SpiFlashTest, UnprotectedForTheRunAndPutBack)
{
    chip->setStatus(0x24); // lower 64 KB protected (TB, BP0)
    {
        SpiFlashChipAccess access(master, sfdpType(), true);
        const uint8_t data[1] = {0x12};
        access.write(0, data, 1);
        EXPECT_EQ(chip->memory()[0], 0x12);
        EXPECT_EQ(chip->status() & 0x3C, 0);
        access.restoreProtection();
        EXPECT_EQ(chip->status(), 0x24);
        access.erase(0x10000, 4096); // prepared again: lifted and put back on destruction
        EXPECT_EQ(chip->status() & 0x3C, 0);
    }
    EXPECT_EQ(chip->status(), 0x24);
    EXPECT_FALSE(writeEnabled());
}

// SRWD and /WP low: the unprotecting write is refused, whether the chip ignores it (WEL still
// set) or runs its cycle and keeps the register (WEL cleared, the BP bits still set).
TEST_F(SpiFlashTest, StatusRegisterLockedByWriteProtectPin)
{
    for (const bool endsCycle : {false, true}) {
        SCOPED_TRACE(endsCycle ? "cycle run" : "ignored");
        chip->setStatus(0x9C);
        chip->setWriteProtectPin(true);
        chip->setLockedStatusWriteEndsCycle(endsCycle);
        SpiFlashChipAccess access(master, sfdpType(), true);
        const uint8_t data[1] = {0x00};
        const std::string message = messageOf([&] { access.write(0, data, 1); });
        EXPECT_THAT(message, HasSubstr(endsCycle ? "the chip kept its status register at 9Ch instead of 80h"
                                                 : "the chip ignored the status register write"));
        EXPECT_THAT(message, HasSubstr("SRWD is set and the /WP pin held low"));
        letChipFinish();
        EXPECT_EQ(chip->status(), 0x9C);
        EXPECT_EQ(chip->memory()[0], 0xFF);
    }
}

// Protection the program did not see (bits it does not know): the chip ignores the program,
// which shows as WEL still set; it is cleared and the failure names the status.
TEST_F(SpiFlashTest, IgnoredProgramIsReportedAndDisabled)
{
    SpiFlashType type = sfdpType();
    SpiFlash flash(*master, type);
    chip->setStatus(0x04); // upper 64 KB
    const uint8_t data[1] = {0x00};
    const std::string message = messageOf([&] { flash.program(0x3FFF00, data, 1); });
    EXPECT_THAT(message, HasSubstr("ignored the page program at 3FFF00 "));
    EXPECT_THAT(message, HasSubstr("BP0"));
    EXPECT_FALSE(writeEnabled());
    EXPECT_EQ(chip->memory()[0x3FFF00], 0xFF);
}

TEST_F(SpiFlashTest, ChipRemovedDuringAChange)
{
    SpiFlash flash(*master, sfdpType());
    chip->setAbsent(true);
    EXPECT_THAT(messageOf([&] { flash.erase(0, 4096); }), HasSubstr("no chip answers on the SPI socket"));
    EXPECT_THAT(messageOf([&] { SpiFlash::readJedecId(*master); }), HasSubstr("no chip answers on the SPI socket"));
}

// A chip whose write enables never arrive: WEL stays clear, so it takes no change at all.
class DeafToWriteEnable : public SimSpiTarget {
public:
    explicit DeafToWriteEnable(std::shared_ptr<SimSpiFlash> chip) : chip_(std::move(chip)) {}

    void select() override { state_ = State::Opening; }
    uint8_t exchange(uint8_t mosi) override
    {
        if (state_ == State::Opening) {
            state_ = mosi == 0x06 ? State::Lost : State::Passed;
            if (state_ == State::Passed)
                chip_->select();
        }
        return state_ == State::Passed ? chip_->exchange(mosi) : 0xFF;
    }
    void deselect() override
    {
        if (state_ == State::Passed)
            chip_->deselect();
    }
    void elapse(std::chrono::nanoseconds time) override { chip_->elapse(time); }

private:
    enum class State { Opening, Passed, Lost };
    std::shared_ptr<SimSpiFlash> chip_;
    State state_ = State::Passed;
};

// Pages in batches, on a master that paces on the device.
class SpiFlashBatchTest : public SpiFlashTest {
protected:
    SpiFlashBatchTest() { master->setPacesOnDevice(true); }
};

// However long the part takes over its typical time, each page is programmed exactly once: the
// ones whose write enable met a busy chip go again, and only those.
TEST_F(SpiFlashBatchTest, EveryPageIsProgrammedOnceWhetherTheChipTookItFirstOrLater)
{
    SpiFlash flash(*master, sfdpType());
    ASSERT_TRUE(flash.batchesPrograms());
    const std::vector<uint8_t> image = randomBytes(16 * 256, 3);
    for (const unsigned factor : {1u, 2u, 5u}) {
        SCOPED_TRACE(factor);
        std::fill(chip->memory().begin(), chip->memory().end(), 0xFF);
        chip->setTimeFactor(factor);
        const unsigned programs = chip->programs(), runs = master->runs();
        flash.programPages(0x10000 - 8 * 256, image.data(), 16 * 256);
        EXPECT_EQ(chip->programs() - programs, 16u);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->memory().begin() + 0x10000 - 8 * 256));
        EXPECT_EQ(std::count(chip->memory().begin(), chip->memory().end(), 0xFF), 4 * 1024 * 1024 - 16 * 256
                      + std::count(image.begin(), image.end(), 0xFF));
        if (factor == 1)
            EXPECT_EQ(master->runs() - runs, 1u) << "the whole batch in one exchange";
        else
            EXPECT_GT(master->runs() - runs, 2u) << "some pages met a busy chip";
        EXPECT_FALSE(writeEnabled());
    }
}

// On a master that waits on the host, each page has its own exchange as before.
TEST_F(SpiFlashTest, PagesGoOneAnExchangeWhereTheMasterWaitsOnTheHost)
{
    SpiFlash flash(*master, sfdpType());
    EXPECT_FALSE(flash.batchesPrograms());
    const std::vector<uint8_t> image = randomBytes(4 * 256, 4);
    const unsigned runs = master->runs();
    flash.programPages(0x2000, image.data(), 4 * 256);
    EXPECT_EQ(master->runs() - runs, 4u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->memory().begin() + 0x2000));
}

// A program that never ends: the last page's poll gives up at its deadline, the latch cleared.
TEST_F(SpiFlashBatchTest, AChipThatStaysBusyEndsTheBatchAtItsDeadline)
{
    SpiFlash flash(*master, sfdpType());
    chip->setTimeFactor(1000);
    const std::vector<uint8_t> image(4 * 256, 0x00);
    const std::string message = messageOf([&] { flash.programPages(0x1000, image.data(), 4 * 256); });
    EXPECT_THAT(message, HasSubstr("still busy"));
    EXPECT_THAT(message, HasSubstr("page programs at 001000 to 0013FF"));
    EXPECT_EQ(chip->programs(), 1u) << "only the first page met a ready chip";
    letChipFinish();
    EXPECT_FALSE(writeEnabled());
}

// A chip that never sets its latch takes no page: the retries end at the pages' deadline.
TEST_F(SpiFlashBatchTest, AChipThatTakesNoWriteEnableEndsTheRetriesAtTheDeadline)
{
    auto deaf = std::make_shared<SimSpiMaster>(std::make_shared<DeafToWriteEnable>(chip), 20'000'000);
    deaf->setPacesOnDevice(true);
    SpiFlash flash(*deaf, sfdpType());
    const std::vector<uint8_t> image(4 * 256, 0x00);
    const auto before = deaf->elapsed();
    const std::string message = messageOf([&] { flash.programPages(0x1000, image.data(), 4 * 256); });
    EXPECT_THAT(message, HasSubstr("did not take the page programs at 001000 to 0013FF"));
    EXPECT_GE(deaf->elapsed() - before, 4 * flash.type().pageMaxTime);
    EXPECT_LT(deaf->elapsed() - before, 10 * flash.type().pageMaxTime);
    EXPECT_EQ(chip->programs(), 0u);
}

// An empty socket reads all ones or, with a pull-down, all zeros.
class NoChip : public testing::TestWithParam<uint8_t> {};

TEST_P(NoChip, AnswersNoChip)
{
    SimSpiMaster master(std::make_shared<StuckMiso>(GetParam()));
    EXPECT_THAT(messageOf([&] { SpiFlash::readJedecId(master); }), HasSubstr("no chip answers on the SPI socket"));
}

INSTANTIATE_TEST_SUITE_P(Levels, NoChip, testing::Values(0x00, 0xFF));

class SpiFlash256MbitTest : public SpiFlashTest {
protected:
    SpiFlash256MbitTest() : SpiFlashTest(sheet256Mbit()) {}
};

TEST_F(SpiFlash256MbitTest, FourByteAddressesAbove16MB)
{
    SpiFlashChipAccess access(master, sfdpType());
    EXPECT_EQ(access.size(), 32u * 1024 * 1024);
    const std::vector<uint8_t> page = randomBytes(256, 3);
    access.write(0x1800000, page.data(), 256);
    std::vector<uint8_t> back(256);
    access.read(0x1800000, back.data(), 256);
    EXPECT_EQ(back, page);
    EXPECT_EQ(chip->memory()[0x800000], 0xFF); // not where a 3-byte address would have put it
    access.erase(0x1800000, 4096);
    EXPECT_EQ(chip->memory()[0x1800000], 0xFF);
}

class SpiFlashAddressModeTest : public SpiFlashTest {
protected:
    SpiFlashAddressModeTest() : SpiFlashTest(sheetAddressMode()) {}
};

// Every command past 16 MB runs in the 4-byte address mode, which is left after each, so the
// chip is never found in it by whatever reads it next.
TEST_F(SpiFlashAddressModeTest, ReachesPast16MBAndLeavesTheModeEachTime)
{
    const SpiFlashType type = sfdpType();
    ASSERT_TRUE(type.fourByteMode);
    SpiFlashChipAccess access(master, type);
    const std::vector<uint8_t> page = randomBytes(256, 5);
    access.write(0x1800000, page.data(), 256);
    EXPECT_FALSE(chip->inFourByteMode());
    std::vector<uint8_t> back(256);
    access.read(0x1800000, back.data(), 256);
    EXPECT_EQ(back, page);
    EXPECT_FALSE(chip->inFourByteMode());
    EXPECT_EQ(chip->memory()[0x800000], 0xFF);
    access.erase(0x1800000, 4096);
    EXPECT_EQ(chip->memory()[0x1800000], 0xFF);
    EXPECT_FALSE(chip->inFourByteMode());
    EXPECT_FALSE(writeEnabled());
}

TEST_F(SpiFlashAddressModeTest, ARefusedChangeLeavesTheModeToo)
{
    chip->setStatus(0x3C); // every block protected: the program is ignored
    SpiFlash flash(*master, sfdpType());
    const uint8_t data[1] = {0x00};
    EXPECT_THROW(flash.program(0x1800000, data, 1), SpiError);
    EXPECT_FALSE(chip->inFourByteMode());
    EXPECT_EQ(chip->memory()[0x1800000], 0xFF);
}

// A run that stops inside the mode: the mode is left after it where the chip lets it; where it
// cannot be (a chip busy past its deadline ignores E9h) the message says so and what to do.
TEST_F(SpiFlashAddressModeTest, AFailureInsideTheModeLeavesItOrSaysItCouldNot)
{
    SpiFlash flash(*master, sfdpType());
    std::vector<uint8_t> back(256);
    // Write enable, enter, the read; the adapter fails before the exit.
    master->failBeforeCommand(master->commands() + 3);
    const std::string lost = messageOf([&] { flash.read(0x1800000, back.data(), back.size()); });
    EXPECT_THAT(lost, HasSubstr("stopped answering"));
    EXPECT_THAT(lost, testing::Not(HasSubstr("4-byte address mode")));
    EXPECT_FALSE(chip->inFourByteMode());

    chip->setTimeFactor(40);
    const uint8_t data[1] = {0x00};
    const std::string busy = messageOf([&] { flash.program(0x1800000, data, 1); });
    EXPECT_THAT(busy, HasSubstr("still busy"));
    EXPECT_THAT(busy, HasSubstr("may still be in its 4-byte address mode (it is still busy"));
    EXPECT_THAT(busy, HasSubstr("power it off and on"));
    EXPECT_TRUE(chip->inFourByteMode());
}

// A chip found in its 4-byte address mode (powered up so, or left so by the board) is left in
// it, as its mode bit says it was; one found in its 3-byte mode is put back there.
TEST(SpiFlashFoundInAMode, IsLeftInTheModeItWasFoundIn)
{
    const SpiFlashType &w25q256 = *SpiChipTable::flashByName("W25Q256");
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found ? "found in 4-byte mode" : "found in 3-byte mode");
        auto chip = std::make_shared<SimSpiFlash>(SimSpiFlashSheet::byName("W25Q256"));
        chip->setFourByteMode(found);
        auto master = std::make_shared<SimSpiMaster>(chip);
        SpiFlashChipAccess access(master, w25q256);
        const std::vector<uint8_t> page = randomBytes(256, 8);
        access.erase(0x1801000, 4096);
        access.write(0x1801000, page.data(), 256);
        std::vector<uint8_t> back(256);
        access.read(0x1801000, back.data(), 256);
        EXPECT_EQ(back, page);
        EXPECT_EQ(chip->memory()[0x801000], 0xFF);
        EXPECT_EQ(chip->inFourByteMode(), found);
        EXPECT_FALSE(chip->status() & SpiStatusRegister::kWel);
    }
}

// Every erase size above 16 MB clears its own block, not the one a 3-byte address would name; a
// read runs on across the 16 MB line.
TEST_F(SpiFlash256MbitTest, EveryEraseAndAReadAcrossThe16MBLine)
{
    SpiFlashChipAccess access(master, sfdpType());
    std::vector<uint8_t> &memory = chip->memory();
    std::fill(memory.begin(), memory.begin() + 0x20000, 0x00);
    std::fill(memory.begin() + 0x1000000, memory.begin() + 0x1020000, 0x00);
    for (const auto &[address, size] : {std::pair<uint32_t, uint32_t>{0x1010000, 65536}, {0x1008000, 32768},
                                        {0x1001000, 4096}}) {
        SCOPED_TRACE(size);
        access.erase(address, size);
        EXPECT_TRUE(std::all_of(memory.begin() + address, memory.begin() + address + size,
                                [](uint8_t byte) { return byte == 0xFF; }));
        EXPECT_EQ(memory[address - 1], 0x00);
        EXPECT_EQ(memory[address - 0x1000000], 0x00);
    }
    EXPECT_EQ(chip->erases(), 3u);
    std::iota(memory.begin() + 0xFFFFF0, memory.begin() + 0x1000010, uint8_t(1));
    std::vector<uint8_t> back(32);
    access.read(0xFFFFF0, back.data(), 32);
    EXPECT_EQ(back, std::vector<uint8_t>(memory.begin() + 0xFFFFF0, memory.begin() + 0x1000010));
}

// On a Winbond part TB only says which end BP protects: alone it protects nothing.
TEST_F(SpiFlashTest, TopBottomBitAloneProtectsNothing)
{
    const SpiFlashType &w25q32 = *SpiChipTable::flashByName("W25Q32");
    chip->setStatus(0x20);
    const uint8_t data[1] = {0x00};
    {
        SpiFlashChipAccess access(master, w25q32);
        access.write(0, data, 1);
    }
    EXPECT_EQ(chip->memory()[0], 0x00);
    EXPECT_EQ(chip->status(), 0x20);
    chip->setStatus(0x24);
    SpiFlashChipAccess access(master, w25q32);
    EXPECT_THAT(messageOf([&] { access.write(1, data, 1); }), HasSubstr("status register 24h (BP0 TB)"));
}

// The model of a 16 MB part: its ID and SFDP say what the chip table says, and its top page is
// reached with three address bytes.
class SpiFlash128MbitTest : public SpiFlashTest {
protected:
    SpiFlash128MbitTest() : SpiFlashTest(SimSpiFlashSheet::byName("W25Q128")) {}
};

TEST_F(SpiFlash128MbitTest, SixteenMegabytesWithThreeByteAddresses)
{
    const SpiFlashType type = sfdpType();
    EXPECT_EQ(type.jedecIdText(), "EF 40 18");
    EXPECT_EQ(type.size, 16u * 1024 * 1024);
    const SpiFlashType *entry = SpiChipTable::flashById({0xEF, 0x40, 0x18});
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "W25Q128");
    EXPECT_EQ(type.size, entry->size);
    SpiFlashChipAccess access(master, type);
    const std::vector<uint8_t> page = randomBytes(256, 4);
    access.write(0xFFFF00, page.data(), 256);
    std::vector<uint8_t> back(256);
    access.read(0xFFFF00, back.data(), 256);
    EXPECT_EQ(back, page);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), chip->memory().begin() + 0xFFFF00));
}
