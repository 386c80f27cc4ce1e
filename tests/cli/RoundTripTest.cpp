#include "CliRunner.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <sys/stat.h>

namespace {

struct ChipCase {
    const char *name; // as a user might type it
    size_t bytes;
};

void PrintTo(const ChipCase &chip, std::ostream *out)
{
    *out << chip.name;
}

class RoundTripTest : public ::testing::TestWithParam<ChipCase> {};

std::vector<uint8_t> randomImage(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> image(size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(generator());
    return image;
}

// The image is longer than the chip: write sends only what fits and leaves the file alone,
// read brings back exactly the chip's size.
TEST_P(RoundTripTest, WriteThenReadGivesTheImageBack)
{
    const ChipCase chip = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(chip.bytes + 37, static_cast<unsigned>(chip.bytes));
    CliRunner::writeBytes(cli.path("image.bin"), image);
    ::chmod(cli.path("image.bin").c_str(), 0444);

    const CliResult written = cli.run({"--device", chip.name, "write", "image.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_NE(written.err.find("Adapter: simulated"), std::string::npos) << written.err;
    EXPECT_NE(written.err.find("verified"), std::string::npos) << written.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("image.bin")), image);

    const CliResult read = cli.run({"--device", chip.name, "--quiet", "read", "back.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
    const std::vector<uint8_t> expected(image.begin(), image.begin() + static_cast<long>(chip.bytes));
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), expected);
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

} // namespace
