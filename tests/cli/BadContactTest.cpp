#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

// A chip behind a contact that flips bits of what it sends (the faults file's bad-contact),
// through the CH341A model and a kernel bus model, I2C, SPI and Microwire.
struct ContactCase {
    const char *name;
    const char *adapter;
    const char *device;
    size_t bytes;
    const char *oneIn; // one bit in this many flips
};

const ContactCase kContacts[] = {
    {"Ch341aI2c", "simulator:ch341", "24C02", 256, "500"},
    {"I2cDev", "simulator:i2c-dev", "24C02", 256, "500"},
    {"Ch341aSpiFlash", "simulator:ch341", "M25P20", 256u << 10, "50000"},
    {"SpidevEeprom", "simulator:spidev", "25LC040", 512, "500"},
    {"Ch347I2c", "simulator:ch347", "24C02", 256, "500"},
    {"Ch347SpiFlash", "simulator:ch347", "M25P20", 256u << 10, "50000"},
    {"SerprogSpiFlash", "simulator:serprog", "M25P20", 256u << 10, "50000"},
    {"FtdiI2c", "simulator:ftdi", "24C02", 256, "500"},
    {"FtdiSpiFlash", "simulator:ftdi", "M25P20", 256u << 10, "50000"},
    {"Ch341aMicrowire", "simulator:ch341", "93C66-x16", 512, "500"},
    {"SpidevMicrowire", "simulator:spidev", "93C86-x8", 2048, "2000"},
};

void PrintTo(const ContactCase &c, std::ostream *out)
{
    *out << c.adapter << ' ' << c.device;
}

class BadContactTest : public ::testing::TestWithParam<ContactCase> {
protected:
    void SetUp() override
    {
        const ContactCase &c = GetParam();
        before = randomImage(c.bytes, 21);
        CliRunner::writeBytes(cli.chipFile(c.device), before);
        std::ofstream(cli.home() + "/data/kavlet/" + c.device + ".faults") << "bad-contact " << c.oneIn << " 3\n";
    }
    CliResult run(std::vector<std::string> command) const
    {
        std::vector<std::string> arguments = {"--adapter", GetParam().adapter, "--device", GetParam().device};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return cli.run(arguments);
    }
    std::vector<std::string> backups() const
    {
        const std::string folder = cli.home() + "/data/kavlet/backups";
        return std::filesystem::exists(folder) ? cli.filesIn(folder) : std::vector<std::string>{};
    }

    CliRunner cli;
    std::vector<uint8_t> before;
};

// Write, erase and fill (and a restore, which is a write) stop before their first change: the
// blocks they would change did not read as the backup did. No backup of misread bytes is kept.
TEST_P(BadContactTest, AChangeOverABadContactChangesNothing)
{
    const ContactCase &c = GetParam();
    // A one-byte change on the flash: its block is read again, and so are those where the backup's
    // read misread a byte, which the plan takes for bytes to change.
    std::vector<uint8_t> image = c.bytes > 4096 ? before : randomImage(c.bytes, 22);
    image[c.bytes / 2] ^= 0x01;
    CliRunner::writeBytes(cli.path("new.bin"), image);
    for (const std::vector<std::string> &command :
         {std::vector<std::string>{"write", "new.bin"}, {"erase"}, {"fill", "00"}}) {
        const CliResult result = run(command);
        EXPECT_EQ(result.status, 1) << command[0] << ": " << result.err;
        EXPECT_TRUE(contains(result.err, "; simulated faults: a contact that flips 1 bit in " + std::string(c.oneIn)
                                             + " of reads (seed 3)"))
            << result.err;
        EXPECT_TRUE(contains(result.err, "kavlet-cli: The connection to the " + std::string(c.device)
                                             + " is unstable: two reads of what this change would erase or "
                                               "overwrite disagree ("))
            << result.err;
        EXPECT_TRUE(contains(result.err, " read ")) << result.err;
        EXPECT_TRUE(contains(result.err, ", then ")) << result.err;
        EXPECT_TRUE(contains(result.err, "). Nothing was changed and no backup was kept; check the clip"))
            << result.err;
        EXPECT_FALSE(contains(result.err, "Backup of")) << result.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile(c.device)), before) << command[0];
        EXPECT_TRUE(backups().empty()) << command[0];
    }
}

// --no-backup: the old contents do not matter, so no second read; the read-back judges the
// result, and through this contact it cannot pass.
TEST_P(BadContactTest, WithoutABackupTheChangeGoesOnAndTheReadBackJudges)
{
    const CliResult result = run({"--no-backup", "fill", "00"});
    EXPECT_FALSE(contains(result.err, "unstable")) << result.err;
    // A flipped bit may as well land in a status poll, which then reads the write as ignored:
    // the change stops there, with its report of what the chip holds.
    const bool judged = contains(result.err, "kavlet-cli: Verify failed: ");
    EXPECT_TRUE(judged || contains(result.err, " stopped at ")) << result.err;
    EXPECT_EQ(result.status, judged ? 1 : 3) << result.err;
    if (judged) {
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile(GetParam().device)), std::vector<uint8_t>(GetParam().bytes, 0x00));
    }
}

// A dump whose two reads disagree is not written, an older file of that name stays; --once
// takes the one pass as it is.
TEST_P(BadContactTest, ADumpIsWrittenOnlyWhenTwoReadsAgree)
{
    CliRunner::writeBytes(cli.path("dump.bin"), {1, 2, 3});
    const CliResult refused = run({"read", "dump.bin"});
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_TRUE(contains(refused.err, "kavlet-cli: two reads of the " + std::string(GetParam().device) + " disagree ("))
        << refused.err;
    EXPECT_TRUE(contains(refused.err, "): 'dump.bin' was not written; check the clip")) << refused.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("dump.bin")), (std::vector<uint8_t>{1, 2, 3}));

    const CliResult once = run({"--once", "read", "dump.bin"});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_TRUE(contains(once.err, "), read once.\n")) << once.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("dump.bin")).size(), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(EachAdapterModel, BadContactTest, ::testing::ValuesIn(kContacts),
                         [](const ::testing::TestParamInfo<ContactCase> &info) { return std::string(info.param.name); });

// On a good contact the dump is confirmed and written; --once is for read alone.
TEST(GoodContact, ADumpReadTheSameTwiceIsWritten)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(256, 23);
    CliRunner::writeBytes(cli.chipFile("24C02"), chip);
    const CliResult read = cli.run({"--adapter", "simulator:ch341", "--device", "24C02", "read", "dump.bin"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(contains(read.err, "), the same twice.\n")) << read.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("dump.bin")), chip);

    const CliResult misused = cli.run({"--adapter", "simulator:ch341", "--device", "24C02", "--once", "erase"});
    EXPECT_EQ(misused.status, 2) << misused.err;
    EXPECT_TRUE(contains(misused.err, "--once is for read")) << misused.err;
}

} // namespace
