#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <tuple>

namespace {

using CliTestData::randomImage;

struct ChipCase {
    const char *name; // as a user might type it
    size_t bytes;
};

void PrintTo(const ChipCase &chip, std::ostream *out)
{
    *out << chip.name;
}

class RoundTripTest : public ::testing::TestWithParam<ChipCase> {};

// Write leaves the (read-only) file alone; read brings back exactly the chip's size. (An image
// longer than the chip is refused: ChangeTest.)
TEST_P(RoundTripTest, WriteThenReadGivesTheImageBack)
{
    const ChipCase chip = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(chip.bytes, static_cast<unsigned>(chip.bytes));
    CliRunner::writeBytes(cli.path("image.bin"), image);
    ::chmod(cli.path("image.bin").c_str(), 0444);

    const CliResult written = cli.run({"--adapter", "simulator", "--device", chip.name, "write", "image.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.err.find("Adapter: simulated"), std::string::npos) << written.err;
    EXPECT_NE(written.err.find("verified"), std::string::npos) << written.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("image.bin")), image);

    const CliResult read = cli.run({"--adapter", "simulator", "--device", chip.name, "--quiet", "read", "back.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), image);
}

INSTANTIATE_TEST_SUITE_P(EveryChip, RoundTripTest,
                         ::testing::Values(ChipCase{"24C02", 256}, ChipCase{"24c04", 512},
                                           ChipCase{"24C08", 1024}, ChipCase{"24C16", 2048},
                                           ChipCase{"SDA3526", 256}, ChipCase{"sda3546", 512},
                                           ChipCase{"SDA3586", 1024}),
                         [](const ::testing::TestParamInfo<ChipCase> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                             return name;
                         });

// A random image differs from page to page, so a page write that ran over its page's end would
// show: the chip rolls it over inside the page, over bytes already written.
struct AdapterCase {
    const char *adapter;
    ChipCase chip;
    bool byteMode;
};

void PrintTo(const AdapterCase &run, std::ostream *out)
{
    *out << run.adapter << ' ' << run.chip.name << (run.byteMode ? " --byte-mode" : "");
}

class AdapterRoundTripTest : public ::testing::TestWithParam<AdapterCase> {};

TEST_P(AdapterRoundTripTest, WriteReadAndVerifyAgree)
{
    const AdapterCase run = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(run.chip.bytes, static_cast<unsigned>(run.chip.bytes) + 1);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = {"--adapter", run.adapter, "--device", run.chip.name, "--quiet",
                                              "--no-backup"};
        if (run.byteMode)
            arguments.push_back("--byte-mode");
        arguments.insert(arguments.end(), more.begin(), more.end());
        return cli.run(arguments);
    };

    const CliResult written = with({"write", "image.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile(run.chip.name)), image);
    const CliResult read = with({"read", "back.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), image);
    const CliResult verified = with({"verify", "image.bin"});
    EXPECT_EQ(verified.status, 0) << verified.err;
}

const ChipCase kEverySize[] = {
    {"24C01", 128},    {"24C02", 256},    {"24C04", 512},     {"24C08", 1024},   {"24C16", 2048},
    {"24C32", 4096},   {"24C64", 8192},   {"24C128", 16384},  {"24C256", 32768}, {"24C512", 65536},
    {"24CM01", 131072}, {"24CM02", 262144}, {"SDA3526", 256}, {"SDA3546", 512},  {"SDA3586", 1024},
    {"24LC1025", 131072}, {"24LC1026", 131072},
};

std::vector<AdapterCase> messageLevelCases()
{
    std::vector<AdapterCase> cases;
    for (const char *adapter : {"simulator:ch341", "simulator:i2c-dev"}) {
        for (const ChipCase &chip : kEverySize) {
            cases.push_back({adapter, chip, false});
            cases.push_back({adapter, chip, true});
        }
    }
    return cases;
}

std::string adapterCaseName(const ::testing::TestParamInfo<AdapterCase> &info)
{
    std::string name = std::string(info.param.adapter) + "_" + info.param.chip.name + (info.param.byteMode ? "_bytes" : "_fast");
    for (char &c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(MessageLevel, AdapterRoundTripTest, ::testing::ValuesIn(messageLevelCases()),
                         adapterCaseName);

// The bit-banged simulator runs in real time: the small classic chips, both ways.
INSTANTIATE_TEST_SUITE_P(BitBanged, AdapterRoundTripTest,
                         ::testing::Values(AdapterCase{"simulator", {"24C02", 256}, false},
                                           AdapterCase{"simulator", {"24C02", 256}, true},
                                           AdapterCase{"simulator", {"SDA3526", 256}, true},
                                           AdapterCase{"simulator", {"24C04", 512}, true}),
                         adapterCaseName);

} // namespace
