// The backup before a change, through the simulated CH341A, which holds one unread answer
// packet as the least a real one may: the backup's whole-chip read and the write after it, for
// each addressing scheme, page by page and byte by byte. (Read, verify and detect on this
// adapter are in the round-trip and detect tests.)
#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using CliTestData::randomImage;

struct SessionCase {
    const char *chip;
    size_t bytes;
    bool byteMode;
};

void PrintTo(const SessionCase &run, std::ostream *out)
{
    *out << run.chip << (run.byteMode ? " --byte-mode" : "");
}

class Ch341aSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(Ch341aSessionTest, AWriteKeepsABackupOfWhatTheChipHeldAndLeavesTheImage)
{
    const SessionCase run = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> before = randomImage(run.bytes, 1);
    const std::vector<uint8_t> image = randomImage(run.bytes, 2);
    CliRunner::writeBytes(cli.chipFile(run.chip), before);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    std::vector<std::string> arguments = {"--adapter", "simulator:ch341", "--device", run.chip, "--quiet"};
    if (run.byteMode)
        arguments.push_back("--byte-mode");
    arguments.insert(arguments.end(), {"write", "image.bin"});

    const CliResult written = cli.run(arguments);
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string folder = cli.home() + "/data/kavlet/backups";
    const std::vector<std::string> backups = cli.filesIn(folder);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(CliRunner::readBytes(folder + "/" + backups[0]), before);
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile(run.chip)), image);
}

INSTANTIATE_TEST_SUITE_P(FourSchemes, Ch341aSessionTest,
                         ::testing::Values(SessionCase{"24C02", 256, false}, SessionCase{"24C02", 256, true},
                                           SessionCase{"24C16", 2048, false}, SessionCase{"24C16", 2048, true},
                                           SessionCase{"24C256", 32768, false}, SessionCase{"24C256", 32768, true},
                                           SessionCase{"24CM02", 262144, false},
                                           SessionCase{"24CM02", 262144, true}));

} // namespace
