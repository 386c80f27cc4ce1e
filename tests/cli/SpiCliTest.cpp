#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

struct SpiCase {
    const char *adapter;
    const char *device;
    const char *model; // the simulated part, whose file keeps it
    size_t bytes;
};

void PrintTo(const SpiCase &run, std::ostream *out)
{
    *out << run.adapter << ' ' << run.device;
}

class SpiRoundTripTest : public ::testing::TestWithParam<SpiCase> {};

// A random image onto a fresh chip, read back through the same adapter model; the chip's file
// keeps what it was given. The image is shorter than the larger chips: the rest stays FF.
TEST_P(SpiRoundTripTest, WriteReadAndVerifyAgree)
{
    const SpiCase run = GetParam();
    CliRunner cli;
    const size_t imageBytes = std::min<size_t>(run.bytes, 64u << 10);
    const std::vector<uint8_t> image = randomImage(imageBytes, static_cast<unsigned>(run.bytes));
    CliRunner::writeBytes(cli.path("image.bin"), image);

    const CliResult written = cli.run({"--adapter", run.adapter, "--device", run.device, "write", "image.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(contains(written.err, "Backup of the ")) << written.err;

    const CliResult read = cli.run({"--adapter", run.adapter, "--device", run.device, "--quiet", "read", "back.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    std::vector<uint8_t> expected = image;
    expected.resize(run.bytes, 0xFF);
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), expected);
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile(run.model)), expected);

    const CliResult verified = cli.run({"--adapter", run.adapter, "--device", run.device, "verify", "image.bin"});
    EXPECT_EQ(verified.status, 0) << verified.err;
}

INSTANTIATE_TEST_SUITE_P(
    EveryFamily, SpiRoundTripTest,
    ::testing::Values(SpiCase{"simulator:ch341", "W25Q32", "W25Q32", 4u << 20},
                      SpiCase{"simulator:spidev", "W25Q32", "W25Q32", 4u << 20},
                      SpiCase{"simulator:ch341", "spi-flash", "W25Q32", 4u << 20},
                      SpiCase{"simulator:ch341", "M25P20", "M25P20", 256u << 10},
                      SpiCase{"simulator:spidev", "M25P20", "M25P20", 256u << 10},
                      SpiCase{"simulator:ch341", "25LC040", "25LC040", 512},
                      SpiCase{"simulator:spidev", "25AA040", "25LC040", 512},
                      SpiCase{"simulator:ch341", "25LC640A", "25LC640A", 8192},
                      SpiCase{"simulator:spidev", "25LC1024", "25LC1024", 128u << 10},
                      SpiCase{"simulator:ch347", "W25Q32", "W25Q32", 4u << 20},
                      SpiCase{"simulator:ch347", "M25P20", "M25P20", 256u << 10},
                      SpiCase{"simulator:ch347", "25LC640A", "25LC640A", 8192}),
    [](const ::testing::TestParamInfo<SpiCase> &info) {
        std::string name = std::string(info.param.adapter) + "_" + info.param.device;
        for (char &c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// BP0-BP2 set on the chip: a change is refused with what protects it and the remedy, before
// anything is read or written; --unprotect goes through and puts the register back.
TEST(SpiCliTest, ProtectedChipIsRefusedAndUnprotectPutsTheRegisterBack)
{
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(4096, 7);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const CliResult first = cli.run({"--adapter", "simulator:ch341", "--device", "M25P20", "--quiet", "read", "x.bin"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string statusFile = cli.home() + "/data/kavlet/M25P20.status";
    CliRunner::writeBytes(statusFile, {'0', 'C', '\n'});

    const CliResult refused = cli.run({"--adapter", "simulator:ch341", "--device", "M25P20", "write", "image.bin"});
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_TRUE(contains(refused.err, "refuses changes")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "BP0")) << refused.err;
    EXPECT_TRUE(contains(refused.err, "--unprotect")) << refused.err;
    EXPECT_FALSE(contains(refused.err, "Backup of")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile("M25P20"))) << "a refused change kept the chip";

    const CliResult lifted =
        cli.run({"--adapter", "simulator:ch341", "--device", "M25P20", "--unprotect", "write", "image.bin"});
    ASSERT_EQ(lifted.status, 0) << lifted.err;
    EXPECT_EQ(CliRunner::readText(statusFile), "0C\n");
    std::vector<uint8_t> chip = CliRunner::readBytes(cli.chipFile("M25P20"));
    chip.resize(image.size());
    EXPECT_EQ(chip, image);
}

// What each refusal says, and that it comes before the chip is touched.
struct Refusal {
    std::vector<std::string> arguments;
    int status;
    const char *says;
};

class SpiRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(SpiRefusalTest, SaysWhyAndTouchesNothing)
{
    const Refusal refusal = GetParam();
    CliRunner cli;
    CliRunner::writeBytes(cli.path("big.bin"), std::vector<uint8_t>((4u << 20) + 1, 0x00));
    CliRunner::writeBytes(cli.path("empty.bin"), {});
    const CliResult result = cli.run(refusal.arguments);
    EXPECT_EQ(result.status, refusal.status) << result.err;
    EXPECT_TRUE(contains(result.err, refusal.says)) << result.err;
    const std::string backups = cli.home() + "/data/kavlet/backups";
    EXPECT_TRUE(!std::filesystem::exists(backups) || cli.filesIn(backups).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpiRefusalTest,
    ::testing::Values(
        Refusal{{"--adapter", "simulator", "--device", "W25Q32", "read", "x.bin"}, 3, "has no SPI side"},
        Refusal{{"--adapter", "simulator:ch341", "--device", "spi-flash", "write", "big.bin"}, 3,
                "has 4194305 bytes; the W25Q32 holds 4194304"},
        Refusal{{"--adapter", "simulator:spidev", "--device", "W25Q32", "write", "empty.bin"}, 2, "is empty"},
        Refusal{{"--adapter", "simulator:ch341", "--device", "GD25Q32", "read", "x.bin"}, 3,
                "the simulator has no SPI chip GD25Q32; its SPI chips are W25Q32, M25P20"},
        Refusal{{"--adapter", "simulator:ch341", "--device", "W25Q32", "--byte-mode", "read", "x.bin"}, 2,
                "--byte-mode is for I2C chips"},
        Refusal{{"--adapter", "simulator:ch341", "--device", "24C16", "--unprotect", "erase"}, 2,
                "--unprotect is for"}));

// An adapter with both buses reports both; --bus keeps to one.
TEST(SpiCliTest, DetectReportsBothBusesOfTheCh341a)
{
    CliRunner cli;
    const CliResult both = cli.run({"--adapter", "simulator:ch341", "--device", "W25Q32", "detect"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_TRUE(contains(both.out, "SPI JEDEC ID: EF 40 16 (Winbond), a W25Q32")) << both.out;
    EXPECT_TRUE(contains(both.out, "SFDP")) << both.out;
    EXPECT_TRUE(contains(both.out, "4 MB")) << both.out;
    EXPECT_TRUE(contains(both.out, "no block is protected")) << both.out;
    EXPECT_TRUE(contains(both.out, "Nothing answers at 0x50-0x57")) << both.out;

    const CliResult spiOnly = cli.run({"--adapter", "simulator:ch341", "--bus", "spi", "detect"});
    ASSERT_EQ(spiOnly.status, 0) << spiOnly.err;
    EXPECT_TRUE(contains(spiOnly.out, "no chip answers on the SPI socket")) << spiOnly.out;
    EXPECT_FALSE(contains(spiOnly.out, "0x50")) << spiOnly.out;

    const CliResult noSpi = cli.run({"--adapter", "simulator", "--bus", "spi", "detect"});
    EXPECT_EQ(noSpi.status, 3) << noSpi.err;
    EXPECT_TRUE(contains(noSpi.err, "has no SPI side")) << noSpi.err;
}

TEST(SpiCliTest, DevicesListTheSpiFamilies)
{
    CliRunner cli;
    const CliResult devices = cli.run({"devices"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    for (const char *line : {"SPI: Winbond W25Q", "W25Q32", "SPI: Macronix MX25L", "SPI: Microchip 25xx",
                             "25LC1024", "spi-flash"})
        EXPECT_TRUE(contains(devices.out, line)) << line << '\n' << devices.out;
}

} // namespace
