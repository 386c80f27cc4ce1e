#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

// A change whose read-back differs is no success, whatever the command: the chip's WP pin held
// high (it takes every byte and keeps nothing) or a worn cell (its bits 81 stay at 01).
struct ReadBackCase {
    const char *name;
    std::vector<std::string> command;
    const char *faults;
    const char *message;
};

const char *const kKept = "kavlet-cli: Verify failed: the 24C02 kept its old contents (it reads back as it was "
                          "before), so nothing written stayed; its WP (write-protect) pin may be held high.\n";

const ReadBackCase kCases[] = {
    {"WriteProtectedWrite", {"write", "new.bin"}, "write-protect\n", kKept},
    {"WriteProtectedErase", {"erase"}, "write-protect\n", kKept},
    {"WriteProtectedFill", {"fill", "00"}, "write-protect\n", kKept},
    {"WriteProtectedByteMode", {"--adapter", "simulator:i2c-dev", "--byte-mode", "write", "new.bin"}, "write-protect\n", kKept},
    {"StuckCellWrite", {"write", "new.bin"}, "stuck F0 81 01\n",
     "kavlet-cli: Verify failed: 1 byte differs, first at 00F0: wrote 80, read 01.\n"},
    {"StuckCellErase", {"erase"}, "stuck F0 81 01\n",
     "kavlet-cli: Verify failed: 1 byte differs, first at 00F0: wrote FF, read 7F.\n"},
    {"StuckCellFill", {"fill", "00"}, "stuck F0 81 01\n",
     "kavlet-cli: Verify failed: 1 byte differs, first at 00F0: wrote 00, read 01.\n"},
};

class ReadBackTest : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBackTest, AChangeThatDidNotStayFailsWithItsReason)
{
    const ReadBackCase &c = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> before = randomImage(256, 11);
    std::vector<uint8_t> image = randomImage(256, 12);
    image[0xF0] = 0x80;
    CliRunner::writeBytes(cli.chipFile("24C02"), before);
    CliRunner::writeBytes(cli.path("new.bin"), image);
    const std::string faults = cli.home() + "/data/kavlet/24C02.faults";
    std::ofstream(faults) << c.faults;
    std::vector<std::string> arguments = {"--device", "24C02"}; // the simulator, as the settings say
    arguments.insert(arguments.end(), c.command.begin(), c.command.end());

    const CliResult result = cli.run(arguments);

    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_TRUE(contains(result.err, "; simulated faults: "
                                         + std::string(c.faults[0] == 'w' ? "write-protected" : "1 stuck cell")
                                         + " (from '" + faults + "')\n"))
        << result.err;
    EXPECT_TRUE(contains(result.err, c.message)) << result.err;
    EXPECT_FALSE(contains(result.err, "verified")) << result.err;
    EXPECT_FALSE(contains(result.err, "holds")) << result.err;
    if (c.message == kKept) {
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), before);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryChange, ReadBackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadBackCase> &info) { return std::string(info.param.name); });

// A faults file the simulator cannot read stops the run before the chip is touched.
TEST(ReadBackFaults, AFaultsFileThatCannotBeUsedIsNamed)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile("24C02"), randomImage(256, 13));
    std::ofstream(cli.home() + "/data/kavlet/24C02.faults") << "write-protected\n";
    const CliResult result = cli.run({"--adapter", "simulator", "--device", "24C02", "erase"});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_TRUE(contains(result.err, "kavlet-cli: cannot use " + cli.home() + "/data/kavlet/24C02.faults line 1 "
                                     "('write-protected'): write-protect, stuck ADDRESS BITS LEVELS (hex), bad-contact ONE-IN [SEED], floating, stuck-low, late-bit or second-master EVERY [SEED] expected\n"))
        << result.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), randomImage(256, 13));
}

} // namespace
