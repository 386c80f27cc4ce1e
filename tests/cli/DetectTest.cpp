#include "CliRunner.h"
#include "CliTestData.h"
#include "VcdReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

// Each type as its datasheet has it, and the types reads alone cannot tell from it.
struct DetectCase {
    const char *type;
    size_t bytes;
    const char *answering;
    unsigned addressBytes;
    const char *fits;
    bool sure = true;
};

// Sure only where one type fits and no larger one can read the same by holding repeating bytes.
const DetectCase kCases[] = {
    {"24C01", 128, "0x50 (", 1, "24C01", false},
    {"24C02", 256, "0x50 (", 1, "24C02 SDA3526", false},
    {"24C04", 512, "0x50 0x51 (", 1, "24C04"},
    {"24C08", 1024, "0x50 0x51 0x52 0x53 (", 1, "24C08"},
    {"24C16", 2048, "0x50 0x51 0x52 0x53 0x54 0x55 0x56 0x57 (", 1, "24C16"},
    {"24C32", 4096, "0x50 (", 2, "24C32", false},
    {"24C64", 8192, "0x50 (", 2, "24C64", false},
    {"24C128", 16384, "0x50 (", 2, "24C128", false},
    {"24C256", 32768, "0x50 (", 2, "24C256", false},
    {"24C512", 65536, "0x50 (", 2, "24C512"},
    // The page (256 or 128 bytes) is all that tells these two apart, and reads do not show it.
    {"24CM01", 131072, "0x50 0x51 (", 2, "24CM01 24LC1026", false},
    {"24CM02", 262144, "0x50 0x51 0x52 0x53 (", 2, "24CM02"},
    {"SDA3526", 256, "0x50 (", 1, "24C02 SDA3526", false},
    {"SDA3546", 512, "0x50 0x52 (", 1, "SDA3546"},
    {"SDA3586", 1024, "0x50 0x52 0x54 0x56 (", 1, "SDA3586"},
};

using DetectParam = std::tuple<const char *, DetectCase>;

class DetectTest : public ::testing::TestWithParam<DetectParam> {};

TEST_P(DetectTest, NamesTheChipAndLeavesItAsItWas)
{
    const auto &[adapter, chip] = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(chip.bytes, static_cast<unsigned>(chip.bytes));
    CliRunner::writeBytes(cli.chipFile(chip.type), image);

    const CliResult result = cli.run({"--adapter", adapter, "--device", chip.type, "detect"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, std::string("Answering: ") + chip.answering)) << result.out;
    EXPECT_TRUE(contains(result.out, "Address bytes: " + std::to_string(chip.addressBytes) + " (measured")) << result.out;
    EXPECT_TRUE(contains(result.out, "Size: " + std::to_string(chip.bytes) + " bytes (measured")) << result.out;
    EXPECT_TRUE(contains(result.out, std::string("Fits: ") + chip.fits + "\n")) << result.out;
    EXPECT_TRUE(contains(result.out, chip.sure ? "Sure: yes" : "Sure: no")) << result.out;
    EXPECT_EQ(contains(result.out, "\nRisk: "), !chip.sure) << result.out;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile(chip.type)), image) << "detect kept the chip, and nothing changed it";
}

std::string caseName(const ::testing::TestParamInfo<DetectParam> &info)
{
    std::string adapter = std::get<0>(info.param);
    for (char &c : adapter) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return adapter + "_" + std::get<1>(info.param).type;
}

INSTANTIATE_TEST_SUITE_P(MessageLevel, DetectTest,
                         ::testing::Combine(::testing::Values("simulator:ch341", "simulator:i2c-dev"),
                                            ::testing::ValuesIn(kCases)),
                         caseName);

INSTANTIATE_TEST_SUITE_P(BitBanged, DetectTest,
                         ::testing::Combine(::testing::Values("simulator"),
                                            ::testing::Values(kCases[1], kCases[4], kCases[13])),
                         caseName);

TEST(DetectCommand, EmptySocketOnEveryAdapterAndNoDeviceNeeded)
{
    CliRunner cli;
    for (const char *adapter : {"simulator", "simulator:ch341", "simulator:i2c-dev"}) {
        SCOPED_TRACE(adapter);
        const CliResult result = cli.run({"--adapter", adapter, "detect"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(result.out, "Nothing answers at 0x50-0x57")) << result.out;
        EXPECT_TRUE(contains(result.err, "its socket is empty")) << result.err;
    }
    const CliResult automatic = cli.run({"--quiet", "detect"});
    EXPECT_EQ(automatic.status, 0) << automatic.err;
    EXPECT_TRUE(contains(automatic.out, "Nothing answers")) << automatic.out;
    EXPECT_EQ(automatic.err, "");
}

// FF everywhere reads alike at every address: only the addresses are measured.
TEST(DetectCommand, BlankChipSaysWhatCannotBeTold)
{
    CliRunner cli;
    const CliResult result = cli.run({"--adapter", "simulator:ch341", "--device", "24C64", "detect"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Answering: 0x50 (measured")) << result.out;
    EXPECT_TRUE(contains(result.out, "Address bytes: not known")) << result.out;
    EXPECT_TRUE(contains(result.out, "Size: not measured")) << result.out;
    EXPECT_TRUE(contains(result.out, "Fits: 24C01 24C02 SDA3526 24C32 24C64 24C128 24C256 24C512\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "Sure: no")) << result.out;
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile("24C64"))) << "detect only reads: it makes no chip file";
}

// Two types that read alike but are written differently, and a larger chip whose halves are
// alike: what was measured is said, and that it is not sure, and why.
TEST(DetectCommand, NotSureWhereTheTypesAreWrittenDifferentlyOrTheBytesRepeat)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile("SDA3526"), randomImage(256, 6));
    const CliResult sda = cli.run({"--adapter", "simulator:ch341", "--device", "SDA3526", "detect"});
    ASSERT_EQ(sda.status, 0) << sda.err;
    EXPECT_TRUE(contains(sda.out, "Fits: 24C02 SDA3526\nSure: no")) << sda.out;
    EXPECT_TRUE(contains(sda.out, "Risk: these types are written differently (family, page size or block addresses)"))
        << sda.out;

    const std::vector<uint8_t> half = randomImage(32768, 7);
    std::vector<uint8_t> halves(65536);
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = half[i % half.size()];
    CliRunner::writeBytes(cli.chipFile("24C512"), halves);
    const CliResult large = cli.run({"--adapter", "simulator:i2c-dev", "--device", "24C512", "detect"});
    ASSERT_EQ(large.status, 0) << large.err;
    EXPECT_TRUE(contains(large.out, "Size: 32768 bytes (measured")) << large.out;
    EXPECT_TRUE(contains(large.out, "Fits: 24C256\nReads the same: a 24C512 whose bytes repeat every 32768 bytes "
                                    "(only a write could tell; detect never writes)\nSure: no"))
        << large.out;
    EXPECT_TRUE(contains(large.out, "Risk: taken for the smaller type, a larger chip is read, backed up and written "
                                    "only in its first 32768 bytes"))
        << large.out;
}

// Where no kernel driver owns the address, --force changes nothing and says nothing.
TEST(DetectCommand, ForceIsQuietWhereNoDriverOwnsTheAddress)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile("24C04"), randomImage(512, 5));
    const CliResult result = cli.run({"--adapter", "simulator:i2c-dev", "--force", "--device", "24C04", "detect"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Sure: yes")) << result.out;
    EXPECT_FALSE(contains(result.err, "used anyway")) << result.err;
}

TEST(DetectCommand, TraceRecordsTheProbesOnTheBitBangedBus)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile("24C02"), randomImage(256, 3));
    const CliResult result = cli.run({"--adapter", "simulator", "--device", "24C02", "--trace", "t.vcd", "detect"});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_TRUE(contains(result.out, "Answering: 0x50 (measured")) << result.out;
    // Decoded from the trace's bus lines: every address of the range was asked, and only the
    // one the report names answered.
    std::set<unsigned> asked;
    std::set<unsigned> answered;
    for (const VcdReader::Addressing &addressing : VcdReader::addressings(VcdReader::parse(CliRunner::readText(cli.path("t.vcd"))))) {
        asked.insert(addressing.address);
        if (addressing.acknowledged)
            answered.insert(addressing.address);
    }
    EXPECT_EQ(asked, (std::set<unsigned>{0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}));
    EXPECT_EQ(answered, std::set<unsigned>{0x50});
}

} // namespace
