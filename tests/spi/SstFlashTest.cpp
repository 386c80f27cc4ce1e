#include "RandomBytes.h"
#include "SimSpiFlash.h"
#include "SimSpiMaster.h"
#include "SpiError.h"
#include "SpiErrorText.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "SpiProtectedError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using testing::HasSubstr;

namespace {

// Drops every command with this opcode, as a chip that ignores it would.
class Dropping : public SpiMaster {
public:
    Dropping(std::shared_ptr<SpiMaster> inner, uint8_t opcode) : inner_(std::move(inner)), opcode_(opcode) {}

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override
    {
        std::vector<SpiCommand> kept;
        for (const SpiCommand &command : commands)
            kept.push_back(command.out.at(0) == opcode_ ? SpiCommand{{0x00}, command.readCount} : command);
        return inner_->run(kept);
    }
    uint32_t clockHz() const override { return inner_->clockHz(); }

private:
    std::shared_ptr<SpiMaster> inner_;
    uint8_t opcode_;
};

class SstTest : public testing::Test {
protected:
    explicit SstTest(const char *part)
        : chip(SimSpiFlash::create(part)), master(std::make_shared<SimSpiMaster>(chip, 20'000'000))
    {
    }

    SpiFlashType type() { return SpiFlashIdentity::identify(*master).type(); }

    std::shared_ptr<SimSpiFlash> chip;
    std::shared_ptr<SimSpiMaster> master;
};

class Sst25Test : public SstTest {
protected:
    Sst25Test() : SstTest("SST25VF016B") {}
};

class Sst26Test : public SstTest {
protected:
    Sst26Test() : SstTest("SST26VF064B") {}
};

} // namespace

// Pairs go as AAI words; a byte at an odd start or left at the end as a byte program. Every
// write leaves the chip out of AAI, and only its own bytes changed.
TEST_F(Sst25Test, WritesPairsAsWordsAndLoneBytesAsBytePrograms)
{
    const struct {
        uint32_t address;
        uint32_t count;
    } runs[] = {{0x000, 256}, {0x101, 255}, {0x201, 2}, {0x300, 1}, {0x401, 1}, {0x500, 7}};
    chip->setStatus(0x00);
    SpiFlashChipAccess access(master, type());
    const std::vector<uint8_t> image = randomBytes(0x600, 5);
    std::vector<uint8_t> expected(0x600, 0xFF);
    for (const auto &run : runs) {
        SCOPED_TRACE(run.address);
        ASSERT_EQ(access.writeRun(run.address), 256 - run.address % 256);
        access.write(run.address, image.data() + run.address, run.count);
        std::copy(image.begin() + run.address, image.begin() + run.address + run.count, expected.begin() + run.address);
        EXPECT_FALSE(chip->inAai());
        EXPECT_EQ(chip->status() & 0x43, 0); // AAI, WEL and BUSY clear
    }
    EXPECT_EQ(std::vector<uint8_t>(chip->memory().begin(), chip->memory().begin() + 0x600), expected);
    std::vector<uint8_t> read(0x600);
    access.read(0, read.data(), 0x600);
    EXPECT_EQ(read, expected);
}

// The part comes up with BP0-BP2 set: refused with the remedy, or lifted through EWSR (the
// model takes WRSR after nothing else) and put back as found.
TEST_F(Sst25Test, PowerUpProtectionIsRefusedOrLiftedAndPutBack)
{
    ASSERT_EQ(chip->status() & 0x3C, 0x1C);
    const uint8_t byte = 0x5A;
    {
        SpiFlashChipAccess access(master, type());
        const std::string refused = messageOf([&] { access.write(0, &byte, 1); });
        EXPECT_THAT(refused, HasSubstr("block protection is on"));
        EXPECT_THAT(refused, HasSubstr("--unprotect"));
    }
    EXPECT_EQ(chip->programs(), 0u);
    SpiFlashChipAccess access(master, type(), true);
    access.write(0x1001, &byte, 1);
    EXPECT_EQ(chip->memory()[0x1001], 0x5A);
    access.restoreProtection();
    EXPECT_EQ(chip->status() & 0xBC, 0x1C);
}

// A protected chip ignores the first word, so the rest too: said so, and WRDI leaves WEL clear.
TEST_F(Sst25Test, AnIgnoredWordProgramIsReported)
{
    SpiFlash flash(*master, type());
    const std::vector<uint8_t> words(16, 0x00);
    EXPECT_THAT(messageOf([&] { flash.program(0, words.data(), 16); }),
                HasSubstr("ignored the AAI word program at 000000"));
    EXPECT_EQ(chip->status() & 0x42, 0);
    EXPECT_EQ(chip->programs(), 0u);
}

// The adapter fails with the words half sent: WRDI goes out before the failure is reported,
// so the chip takes other commands again.
TEST_F(Sst25Test, AFailureInTheMiddleOfAaiEndsIt)
{
    chip->setStatus(0x00);
    SpiFlash flash(*master, type());
    const std::vector<uint8_t> words(64, 0x00);
    master->failBeforeCommand(master->commands() + 4); // after WREN and three words
    EXPECT_THAT(messageOf([&] { flash.program(0, words.data(), 64); }), HasSubstr("stopped answering"));
    EXPECT_FALSE(chip->inAai());
    EXPECT_EQ(chip->status() & 0x02, 0);
    EXPECT_EQ(chip->memory()[5], 0x00);
    EXPECT_EQ(chip->memory()[6], 0xFF);
}

// A chip left in AAI by a run cut short (power kept) answers no ID; it is found and let out.
TEST_F(Sst25Test, AChipLeftInAaiIsLetOutWhenIdentified)
{
    chip->setStatus(0x00);
    master->run({SpiCommand{{0x06}}, SpiCommand{{0xAD, 0x00, 0x10, 0x00, 0x12, 0x34}, 0, std::chrono::microseconds(10)}});
    ASSERT_TRUE(chip->inAai());
    EXPECT_EQ(type().name, "SST25VF016B");
    EXPECT_FALSE(chip->inAai());
}

// Every block locked at power-up: refused with what locks it and the remedy; with --unprotect
// ULBPR clears it for the change and WBPR puts back what was found.
TEST_F(Sst26Test, PowerUpLocksAreRefusedOrLiftedAndPutBack)
{
    const std::vector<uint8_t> found = chip->blockProtection();
    ASSERT_EQ(found.size(), 18u);
    EXPECT_EQ(found[0], 0x55);
    const uint8_t byte = 0x12;
    {
        SpiFlashChipAccess access(master, type());
        try {
            access.write(0x7FF000, &byte, 1);
            FAIL() << "a locked chip was changed";
        } catch (const SpiProtectedError &error) {
            EXPECT_THAT(error.reason(), HasSubstr("locks 136 of its 136 blocks against changes"));
            EXPECT_THAT(error.what(), HasSubstr("--unprotect"));
        }
    }
    SpiFlashChipAccess access(master, type(), true);
    access.write(0x7FF000, &byte, 1);
    EXPECT_EQ(chip->memory()[0x7FF000], 0x12);
    access.restoreProtection();
    EXPECT_EQ(chip->blockProtection(), found);
}

// A read lock on an 8 KB block is named: those blocks do not read what they hold.
TEST_F(Sst26Test, ReadLocksAreNamed)
{
    std::vector<uint8_t> bpr(18, 0x00);
    bpr[1] = 0x02; // the lowest 8 KB block's read lock
    chip->setBlockProtection(bpr);
    SpiFlashChipAccess access(master, type());
    const uint8_t byte = 0;
    EXPECT_THAT(messageOf([&] { access.write(0x10000, &byte, 1); }),
                HasSubstr("locks 0 of its 136 blocks against changes and 1 of its 8 KB blocks against reads"));
}

// ULBPR that does not take (a register locked down until power-off) stops the change before
// anything is written.
TEST_F(Sst26Test, ARegisterThatKeepsItsLocksStopsTheChange)
{
    auto dropping = std::make_shared<Dropping>(master, 0x98);
    SpiFlashChipAccess access(dropping, SpiFlashIdentity::identify(*dropping).type(), true);
    const uint8_t byte = 0;
    EXPECT_THAT(messageOf([&] { access.write(0x10000, &byte, 1); }),
                HasSubstr("kept its Block Protection Register at 5555FFFF"));
    EXPECT_EQ(chip->programs(), 0u);
}

// A table entry by name leaves the chip's own SFDP doubts standing: without its sector map an
// SST26's D8h erases blocks of three sizes, so changes are refused.
TEST(SstSfdpTest, AnEntryKeepsTheTablesDoubts)
{
    SimSpiFlashSheet sheet = SimSpiFlashSheet::byName("SST26VF064B");
    sheet.sfdpDump[6] = 0; // one parameter header: the sector map is not announced
    auto chip = std::make_shared<SimSpiFlash>(sheet);
    SimSpiMaster master(chip);
    const SpiFlashType type = SpiFlashIdentity::identify(master).type();
    EXPECT_EQ(type.name, "SST26VF064B");
    EXPECT_THAT(type.changesRefused, HasSubstr("D8h for both 8 KB and 32 KB"));
}
