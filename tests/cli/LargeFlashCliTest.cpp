#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;
using CliTestData::SpiCase;

constexpr size_t kSixteenMegabytes = 16u << 20;

class LargeFlashCliTest : public ::testing::TestWithParam<SpiCase> {};

void place(std::vector<uint8_t> &bytes, size_t at, size_t count, unsigned seed)
{
    const std::vector<uint8_t> data = randomImage(count, seed);
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

// A chip over 16 MB through each adapter model: a write whose changes cross the 16 MB line
// (the rest of the image as the chip holds it, so only the blocks there are erased), read back,
// verified, filled with 00 and erased; the chip's file holds each result.
TEST_P(LargeFlashCliTest, WritesReadsFillsAndErasesAcrossThe16MBLine)
{
    const SpiCase run = GetParam();
    CliRunner cli;
    std::vector<uint8_t> chip(run.bytes, 0xFF);
    place(chip, 0, 0x10000, 1);
    place(chip, kSixteenMegabytes - 0x10000, 0x20000, 2);
    CliRunner::writeBytes(cli.chipFile(run.model), chip);
    std::vector<uint8_t> image = chip;
    place(image, kSixteenMegabytes - 0x1800, 0x4000, 3);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const auto with = [&](std::vector<std::string> command) {
        std::vector<std::string> arguments{"--adapter", run.adapter, "--device", run.device, "--no-backup"};
        if (std::string(run.device) != run.model)
            arguments.insert(arguments.end(), {"--socket", run.model});
        arguments.insert(arguments.end(), command.begin(), command.end());
        return cli.run(arguments);
    };

    const CliResult written = with({"write", "image.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    // The 4 KB sectors from FFE000 to 1002FFF.
    EXPECT_TRUE(contains(written.err, "Erased 5 blocks (20480 bytes)")) << written.err;
    EXPECT_TRUE(CliRunner::readBytes(cli.chipFile(run.model)) == image);
    const CliResult read = with({"--quiet", "read", "back.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(CliRunner::readBytes(cli.path("back.bin")) == image);
    const CliResult verified = with({"verify", "image.bin"});
    EXPECT_EQ(verified.status, 0) << verified.err;

    const CliResult filled = with({"--quiet", "fill", "00"});
    EXPECT_EQ(filled.status, 0) << filled.err;
    EXPECT_TRUE(CliRunner::readBytes(cli.chipFile(run.model)) == std::vector<uint8_t>(run.bytes, 0x00));
    const CliResult erased = with({"--quiet", "erase"});
    EXPECT_EQ(erased.status, 0) << erased.err;
    EXPECT_TRUE(CliRunner::readBytes(cli.chipFile(run.model)) == std::vector<uint8_t>(run.bytes, 0xFF));
}

// The W25Q256 and MX25L25635E reach past 16 MB in their 4-byte address mode (the MX25L25635E's
// model from the chip list's figures, entered only after WREN), the W25Q512 with its 4-byte
// opcodes, spi-flash by what the W25Q512's SFDP table lists.
INSTANTIATE_TEST_SUITE_P(
    EverySpiAdapter, LargeFlashCliTest,
    ::testing::Values(SpiCase{"simulator:ch341", "W25Q256", "W25Q256", 32u << 20},
                      SpiCase{"simulator:ch347", "W25Q256", "W25Q256", 32u << 20},
                      SpiCase{"simulator:spidev", "W25Q512", "W25Q512", 64u << 20},
                      SpiCase{"simulator:serprog", "MX25L25635E", "MX25L25635E", 32u << 20},
                      SpiCase{"simulator:ch341", "spi-flash", "W25Q512", 64u << 20}),
    [](const ::testing::TestParamInfo<SpiCase> &info) { return CliTestData::nameOf(info.param); });
