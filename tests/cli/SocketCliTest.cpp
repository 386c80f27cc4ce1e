#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

// A part held in a simulator's socket while --device names another that drives it alike: the
// image lands in the held part, as read back by its own name without --socket.
struct HeldCase {
    const char *adapter;
    const char *socket;
    std::vector<std::string> device; // --device and what goes with it
    const char *held;                // the part in the socket, as its file is named
    size_t heldBytes;
    size_t imageBytes;
};

void PrintTo(const HeldCase &run, std::ostream *out)
{
    *out << run.adapter << " holding " << run.socket;
}

class SocketRoundTrip : public ::testing::TestWithParam<HeldCase> {};

TEST_P(SocketRoundTrip, TheHeldPartTakesTheImage)
{
    const HeldCase run = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> before = randomImage(run.heldBytes, 3);
    CliRunner::writeBytes(cli.chipFile(run.held), before);
    const std::vector<uint8_t> image = randomImage(run.imageBytes, 4);
    CliRunner::writeBytes(cli.path("image.bin"), image);

    std::vector<std::string> write{"--adapter", run.adapter, "--socket", run.socket};
    write.insert(write.end(), run.device.begin(), run.device.end());
    write.insert(write.end(), {"write", "image.bin"});
    const CliResult written = cli.run(write);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(contains(written.err, std::string(" socket holds a ") + run.held + " (the socket setting)")) << written.err;

    const CliResult read = cli.run({"--adapter", run.adapter, "--device", run.held, "-q", "read", "back.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    std::vector<uint8_t> expected = image;
    expected.insert(expected.end(), before.begin() + static_cast<long>(image.size()), before.end());
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Simulators, SocketRoundTrip,
    ::testing::Values(
        HeldCase{"simulator", "24C04", {"--device", "24C02"}, "24C04", 512, 256},
        HeldCase{"simulator:i2c-dev", "24c04", {"--device", "24C02"}, "24C04", 512, 256},
        HeldCase{"simulator:ch347", "24C04", {"--device", "24C02"}, "24C04", 512, 256},
        HeldCase{"simulator:ftdi", "24C04", {"--device", "24C02"}, "24C04", 512, 256},
        HeldCase{"simulator:ch347", "W25X10", {"--device", "spi-flash"}, "W25X10", 128u << 10, 128u << 10},
        HeldCase{"simulator:ftdi", "W25X10", {"--device", "spi-flash"}, "W25X10", 128u << 10, 128u << 10},
        HeldCase{"simulator:serprog", "W25X10", {"--device", "spi-flash"}, "W25X10", 128u << 10, 128u << 10},
        // A 93Cxx named without its organisation is set as the ORG pin sets the named one.
        HeldCase{"simulator:ch341", "93C56", {"--device", "93C56", "--org", "16"}, "93C56-x16", 256, 256},
        HeldCase{"simulator:spidev", "93c56", {"--device", "93C56", "--org", "16"}, "93C56-x16", 256, 256}));

// The held part on an adapter without its bus, on hardware, or not in the chip list: refused
// before any chip is put in or read.
struct SocketRefusal {
    std::vector<std::string> arguments;
    const char *says;
};

void PrintTo(const SocketRefusal &refusal, std::ostream *out)
{
    for (const std::string &argument : refusal.arguments)
        *out << argument << ' ';
}

class SocketRefusals : public ::testing::TestWithParam<SocketRefusal> {};

TEST_P(SocketRefusals, SayWhyAndTouchNothing)
{
    const SocketRefusal refusal = GetParam();
    CliRunner cli;
    const CliResult result = cli.run(refusal.arguments);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(contains(result.err, refusal.says)) << result.err;
    EXPECT_FALSE(contains(result.err, "kept in")) << result.err;
    const std::string chips = cli.home() + "/data/kavlet";
    EXPECT_TRUE(!std::filesystem::exists(chips) || cli.filesIn(chips).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SocketRefusals,
    ::testing::Values(
        SocketRefusal{{"--adapter", "simulator:serprog", "--socket", "24C02", "--device", "W25Q32", "read", "x.bin"},
                      "the socket cannot hold a 24C02 (the socket setting): the adapter in use has no I2C side"},
        SocketRefusal{{"--adapter", "simulator:i2c-dev", "--socket", "W25Q64", "--device", "24C02", "read", "x.bin"},
                      "the socket cannot hold a W25Q64 (the socket setting): the adapter in use has no SPI side"},
        SocketRefusal{{"--adapter", "simulator:ch347", "--socket", "93C46-x8", "--bus", "i2c", "detect"},
                      "the socket cannot hold a 93C46-x8 (the socket setting): the adapter in use has no Microwire "
                      "side"},
        SocketRefusal{{"--adapter", "simulator:ftdi", "--socket", "93C66", "--device", "24C02", "read", "x.bin"},
                      "has no Microwire side"},
        SocketRefusal{{"--adapter", "ftdi", "--socket", "24C02", "--device", "24C02", "read", "x.bin"},
                      "--socket 24C02: only the simulators have a socket to fill, and the adapter is ftdi: on "
                      "hardware the chip in the socket is what it is"},
        SocketRefusal{{"--adapter", "simulator:ch347", "--socket", "24C99", "--device", "24C02", "read", "x.bin"},
                      "--socket 24C99: the chip list has no part 24C99"}));

} // namespace
