#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;
using CliTestData::SpiCase;

class SpiRoundTripTest : public ::testing::TestWithParam<SpiCase> {};

// A random image onto a chip that holds other random data (a flash must be erased first: a
// program alone only clears bits), read back through the same adapter model; the chip's file
// keeps what it was given. The image is shorter than the larger chips: the rest becomes FF.
TEST_P(SpiRoundTripTest, WriteReadAndVerifyAgree)
{
    const SpiCase run = GetParam();
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile(run.model), randomImage(run.bytes, 99));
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
                      // Parts the socket models from the chip table's figures: a 16 MB flash,
                      // SFDP-described ones of other makers (the N25Q without 32 KB erases),
                      // 25xx sizes and widths the models have no sheet of.
                      SpiCase{"simulator:ch341", "W25Q128", "W25Q128", 16u << 20},
                      SpiCase{"simulator:spidev", "GD25Q32", "GD25Q32", 4u << 20},
                      SpiCase{"simulator:ch341", "N25Q064", "N25Q064", 8u << 20},
                      SpiCase{"simulator:spidev", "MX25L1606E", "MX25L1606E", 2u << 20},
                      SpiCase{"simulator:ch341", "25LC010A", "25LC010A", 128},
                      SpiCase{"simulator:spidev", "AT25020B", "AT25020B", 256},
                      SpiCase{"simulator:ch341", "AT25040B", "AT25040B", 512},
                      SpiCase{"simulator:spidev", "M95128", "M95128", 16u << 10},
                      SpiCase{"simulator:ch341", "25LC256", "25LC256", 32u << 10},
                      SpiCase{"simulator:ch347", "W25Q32", "W25Q32", 4u << 20},
                      SpiCase{"simulator:ch347", "M25P20", "M25P20", 256u << 10},
                      SpiCase{"simulator:ch347", "25LC640A", "25LC640A", 8192},
                      SpiCase{"simulator:serprog", "W25Q32", "W25Q32", 4u << 20},
                      SpiCase{"simulator:serprog", "25LC640A", "25LC640A", 8192}),
    [](const ::testing::TestParamInfo<SpiCase> &info) { return CliTestData::nameOf(info.param); });

struct SstCase {
    const char *adapter;
    const char *part;
    size_t bytes;
    bool protectedAtPowerUp; // the model's own sheet says so; those from the table do not
};

void PrintTo(const SstCase &run, std::ostream *out)
{
    *out << run.adapter << ' ' << run.part;
}

class SstRoundTripTest : public ::testing::TestWithParam<SstCase> {};

// SST's parts in the simulated socket: refused while protected as they come up, written with
// --unprotect (AAI words on the SST25VF..B, pages on the 064C and the SST26s) and read back.
TEST_P(SstRoundTripTest, WrittenWithUnprotectAndReadBack)
{
    const SstCase run = GetParam();
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile(run.part), randomImage(run.bytes, 7));
    std::vector<uint8_t> image = randomImage(run.bytes, 8);
    image.resize(run.bytes - 0x1001, 0xFF); // an odd length: the last byte alone
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const std::vector<std::string> device{"--adapter", run.adapter, "--socket", run.part, "--device", run.part};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), device.begin(), device.end());
        return cli.run(more);
    };
    if (run.protectedAtPowerUp) {
        const CliResult refused = with({"write", "image.bin"});
        EXPECT_NE(refused.status, 0);
        EXPECT_TRUE(contains(refused.err, "refuses changes") && contains(refused.err, "--unprotect")) << refused.err;
    }
    const CliResult written = with({"--unprotect", "write", "image.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    ASSERT_EQ(with({"--quiet", "read", "back.bin"}).status, 0);
    image.resize(run.bytes, 0xFF);
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), image);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SstRoundTripTest,
    ::testing::Values(SstCase{"simulator:ch341", "SST25VF016B", 2u << 20, true},
                      SstCase{"simulator:spidev", "SST25VF040B", 512u << 10, false},
                      SstCase{"simulator:ch341", "SST25VF064C", 8u << 20, false},
                      SstCase{"simulator:ch341", "SST26VF064B", 8u << 20, true},
                      SstCase{"simulator:spidev", "SST26VF016B", 2u << 20, true}),
    [](const ::testing::TestParamInfo<SstCase> &info) {
        return std::string(info.param.part);
    });

// A protected chip: a change is refused with what protects it and the remedy, before anything
// is read or written; --unprotect goes through and puts the register back. The M25P20 with
// BP0-BP1 set; the Atmel AT25DF as it powers up, every sector protected, lifted all at once and
// every sector protected again after.
struct Protected {
    const char *device;
    const char *status; // written to the simulated chip's register first; nullptr: as it powers up
    const char *says;
};

void PrintTo(const Protected &part, std::ostream *out)
{
    *out << part.device;
}

class SpiProtectedTest : public ::testing::TestWithParam<Protected> {};

TEST_P(SpiProtectedTest, RefusedAndUnprotectPutsTheRegisterBack)
{
    const Protected part = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(4096, 7);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const CliResult first = cli.run({"--adapter", "simulator:ch341", "--device", part.device, "--quiet", "read", "x.bin"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string statusFile = cli.home() + "/data/kavlet/" + part.device + ".status";
    if (part.status)
        CliRunner::writeBytes(statusFile, std::vector<uint8_t>(part.status, part.status + 3));

    const CliResult refused = cli.run({"--adapter", "simulator:ch341", "--device", part.device, "write", "image.bin"});
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_TRUE(contains(refused.err, "refuses changes")) << refused.err;
    EXPECT_TRUE(contains(refused.err, part.says)) << refused.err;
    EXPECT_TRUE(contains(refused.err, "--unprotect")) << refused.err;
    EXPECT_FALSE(contains(refused.err, "Backup of")) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile(part.device))) << "a refused change kept the chip";

    const CliResult lifted =
        cli.run({"--adapter", "simulator:ch341", "--device", part.device, "--unprotect", "write", "image.bin"});
    ASSERT_EQ(lifted.status, 0) << lifted.err;
    EXPECT_EQ(CliRunner::readText(statusFile), "0C\n");
    std::vector<uint8_t> chip = CliRunner::readBytes(cli.chipFile(part.device));
    chip.resize(image.size());
    EXPECT_EQ(chip, image);
}

INSTANTIATE_TEST_SUITE_P(Parts, SpiProtectedTest,
                         testing::Values(Protected{"M25P20", "0C\n", "BP0"},
                                         Protected{"AT25DF041A", nullptr, "(SWP0 SWP1 WPP)"}));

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
    // No simulated chip is said to be kept, nor the socket empty, for a chip the adapter cannot reach.
    if (contains(refusal.says, " side")) {
        EXPECT_FALSE(contains(result.err, "kept in") || contains(result.err, "socket is empty")) << result.err;
    }
    const std::string backups = cli.home() + "/data/kavlet/backups";
    EXPECT_TRUE(!std::filesystem::exists(backups) || cli.filesIn(backups).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpiRefusalTest,
    ::testing::Values(
        Refusal{{"--adapter", "simulator", "--device", "W25Q32", "read", "x.bin"}, 2, "has no SPI side"},
        Refusal{{"--adapter", "simulator:spidev", "--device", "24C02", "read", "x.bin"}, 2, "has no I2C side"},
        Refusal{{"--adapter", "simulator:ch341", "--device", "spi-flash", "write", "big.bin"}, 2,
                "has 4194305 bytes; the W25Q32 holds 4194304"},
        Refusal{{"--adapter", "simulator:spidev", "--device", "W25Q32", "write", "empty.bin"}, 2, "is empty"},
        Refusal{{"--adapter", "simulator:ch341", "--socket", "25LC1025", "--device", "25LC1024", "read", "x.bin"},
                2, "--socket 25LC1025: the chip list has no part 25LC1025"},
        Refusal{{"--adapter", "simulator", "--socket", "W25Q64", "--device", "W25Q64", "erase"}, 2,
                "the socket cannot hold a W25Q64 (the socket setting): the adapter in use has no SPI side"},
        Refusal{{"--adapter", "ch341", "--socket", "W25Q64", "--device", "W25Q64", "erase"}, 2,
                "on hardware the chip in the socket is what it is"},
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

    // A bus the adapter does not have is wrong usage, either way round (they once gave 3 and 2).
    const CliResult noSpi = cli.run({"--adapter", "simulator", "--bus", "spi", "detect"});
    EXPECT_EQ(noSpi.status, 2) << noSpi.err;
    EXPECT_TRUE(contains(noSpi.err, "has no SPI side")) << noSpi.err;
    const CliResult noI2c = cli.run({"--adapter", "simulator:spidev", "--bus", "i2c", "detect"});
    EXPECT_EQ(noI2c.status, 2) << noI2c.err;
    EXPECT_TRUE(contains(noI2c.err, "has no I2C side (Adapter: simulated SPI bus")) << noI2c.err;
    EXPECT_TRUE(contains(noI2c.err, "simulator:i2c-dev")) << noI2c.err;
}

// A 25xx part named for another that sits in the socket (--socket, or Socket= in Kavlet.INI):
// refused with what reading shows, before a backup is read or a byte written.
struct WrongPart {
    const char *socket;
    const char *named;
    size_t socketBytes;
    size_t namedBytes;
    const char *says;
    bool fromSettings;
};

void PrintTo(const WrongPart &part, std::ostream *out)
{
    *out << part.socket << " named " << part.named;
}

class SpiWrongPartTest : public ::testing::TestWithParam<WrongPart> {};

TEST_P(SpiWrongPartTest, RefusedWithWhatReadingShowsBeforeTheBackup)
{
    const WrongPart part = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> held = randomImage(part.socketBytes, 11);
    CliRunner::writeBytes(cli.path("held.bin"), held);
    ASSERT_EQ(cli.run({"--adapter", "simulator:spidev", "--device", part.socket, "-q", "write", "held.bin"}).status, 0);
    const std::string backups = cli.home() + "/data/kavlet/backups";
    const std::size_t kept = cli.filesIn(backups).size();
    CliRunner::writeBytes(cli.path("image.bin"), randomImage(part.namedBytes, 12));

    std::vector<std::string> arguments{"--device", part.named, "write", "image.bin"};
    if (part.fromSettings) {
        const std::string settings = "[Adapter]\nKind=simulator:spidev\nSocket=" + std::string(part.socket) + "\n";
        CliRunner::writeBytes(cli.settingsFile(), {settings.begin(), settings.end()});
    } else {
        arguments.insert(arguments.begin(), {"--adapter", "simulator:ch341", "--socket", part.socket});
    }
    const CliResult refused = cli.run(arguments);
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_TRUE(contains(refused.err, part.says)) << refused.err;
    EXPECT_TRUE(contains(refused.err, "Nothing was read for a backup nor written")) << refused.err;
    EXPECT_FALSE(contains(refused.err, "Backup of")) << refused.err;
    EXPECT_EQ(cli.filesIn(backups).size(), kept);
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile(part.socket)), held);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SpiWrongPartTest,
    ::testing::Values(
        WrongPart{"25LC1024", "25LC640A", 128u << 10, 8192,
                  "the chip in the socket takes 3-byte addresses, a 25LC640A takes 2; it reads like a 25LC1024", false},
        WrongPart{"25LC640A", "25LC1024", 8192, 128u << 10,
                  "the chip in the socket takes 2-byte addresses, a 25LC1024 takes 3; it reads like a 25LC640, 25LC640A, AT25640B, M95640 or CAT25640",
                  true},
        WrongPart{"25LC640A", "25LC256", 8192, 32u << 10, "but holds 8 KB (its address wraps there, unless its data repeats every 8 KB), and a 25LC256 32 KB; it "
                  "reads like a 25LC640, 25LC640A, AT25640B, M95640 or CAT25640 (if it is a 25LC256 whose data repeats so, erase it as a 25LC640 "
                  "first",
                  false},
        WrongPart{"25LC040", "AT25020B", 512, 256, "but holds 512 bytes (its address wraps there), and a AT25020B 256 bytes",
                  true}));

// detect says what a 25xx part in the socket looks like: its width and size where they can be
// measured, and that they cannot where the chip is blank.
TEST(SpiCliTest, DetectSaysWhatA25xxPartLooksLike)
{
    CliRunner cli;
    const CliResult blank = cli.run({"--adapter", "simulator:spidev", "--socket", "25LC640A", "--bus", "spi", "detect"});
    ASSERT_EQ(blank.status, 0) << blank.err;
    EXPECT_TRUE(contains(blank.err, "its SPI socket holds a 25LC640A")) << blank.err;
    EXPECT_TRUE(contains(blank.out, "a 25xx EEPROM: its address width and size cannot be told by reading (its first "
                                    "64 bytes all read FFh, as a blank chip does)"))
        << blank.out;

    CliRunner::writeBytes(cli.path("held.bin"), randomImage(8192, 3));
    ASSERT_EQ(cli.run({"--adapter", "simulator:spidev", "--device", "25LC640A", "-q", "write", "held.bin"}).status, 0);
    const CliResult held = cli.run({"--adapter", "simulator:ch341", "--socket", "25LC640A", "--bus", "spi", "detect"});
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_TRUE(contains(held.out, "a 25xx EEPROM: it takes 2-byte addresses (measured) and holds 8 KB (its address "
                                   "wraps there, measured): it reads like a 25LC640, 25LC640A, AT25640B, M95640 or CAT25640"))
        << held.out;
}

// --device and --socket take a 25xx name as printed on the chip, ordering suffix and all; one
// that leaves out the letter picking the part is wrong usage, refused with the parts it could be
// before the chip is touched. devices names the other names a part is sold under.
TEST(SpiCliTest, A25xxNameAsPrintedOnTheChip)
{
    CliRunner cli;
    const std::vector<uint8_t> held = randomImage(8192, 21);
    CliRunner::writeBytes(cli.path("held.bin"), held);
    const CliResult written = cli.run({"--adapter", "simulator:spidev", "--device", "25AA640AT-I/SN", "-q", "write", "held.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("25LC640A")), held);
    const CliResult socket = cli.run({"--adapter", "simulator:ch341", "--socket", "25lc640a-e/p", "--bus", "spi", "detect"});
    ASSERT_EQ(socket.status, 0) << socket.err;
    EXPECT_TRUE(contains(socket.err, "its SPI socket holds a 25LC640A")) << socket.err;

    const CliResult refused = cli.run({"--adapter", "simulator:spidev", "--device", "25LC080-I/SN", "read", "out.bin"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_TRUE(contains(refused.err, "'25LC080-I/SN' leaves out the letter after the number that picks the part: it "
                                      "could be a 25LC080A, 25LC080B, 25LC080C or 25LC080D"))
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(cli.path("out.bin")));
    const CliResult socketRefused = cli.run({"--adapter", "simulator:ch341", "--socket", "AT25256-10PI", "--bus", "spi", "detect"});
    EXPECT_EQ(socketRefused.status, 2) << socketRefused.err;
    EXPECT_TRUE(contains(socketRefused.err, "--socket AT25256-10PI: 'AT25256-10PI' leaves out the letter")) << socketRefused.err;
    EXPECT_TRUE(contains(socketRefused.err, "it could be a AT25256B")) << socketRefused.err;

    const CliResult devices = cli.run({"devices"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    EXPECT_TRUE(contains(devices.out, "25LC640A         8192 bytes,  32-byte pages, 2-byte addresses, write cycle 5 ms; also "
                                      "sold as 25AA640A"))
        << devices.out;
}

// One part of every width and size the 25xx list has, each maker's, holding data in the socket:
// detect measures each apart from the others, and names it among the parts it reads like. A
// 256-byte part that ignores READ with A8 set reads as a 512-byte one whose upper half is blank
// would: at least 256 bytes is all reading can say.
TEST(SpiCliTest, DetectTellsEvery25xxSizeApart)
{
    const struct {
        const char *part;
        size_t bytes;
        const char *shape;
    } parts[] = {
        {"25LC010A", 128, "1-byte addresses (measured) and holds 128 bytes"},
        {"25LC020A", 256, "1-byte addresses (measured); its size cannot be told by reading (it holds more than 128"},
        {"M95040", 512, "1-byte addresses (measured) and holds 512 bytes"},
        {"25LC080B", 1024, "2-byte addresses (measured) and holds 1 KB"},
        {"AT25160B", 2048, "2-byte addresses (measured) and holds 2 KB"},
        {"25LC320A", 4096, "2-byte addresses (measured) and holds 4 KB"},
        {"CAT25640", 8192, "2-byte addresses (measured) and holds 8 KB"},
        {"M95128", 16u << 10, "2-byte addresses (measured) and holds 16 KB"},
        {"AT25256B", 32u << 10, "2-byte addresses (measured) and holds 32 KB"},
        {"25LC512", 64u << 10, "2-byte addresses (measured) and holds 64 KB"},
        {"AT25M01", 128u << 10, "3-byte addresses (measured) and holds 128 KB"},
        {"CAT25M02", 256u << 10, "3-byte addresses (measured) and holds 256 KB"},
        {"M95M04", 512u << 10, "3-byte addresses (measured) and holds 512 KB"},
    };
    CliRunner cli;
    for (const auto &part : parts) {
        SCOPED_TRACE(part.part);
        CliRunner::writeBytes(cli.chipFile(part.part), randomImage(part.bytes, static_cast<unsigned>(part.bytes)));
        const CliResult seen = cli.run({"--adapter", "simulator:spidev", "--socket", part.part, "--bus", "spi", "detect"});
        ASSERT_EQ(seen.status, 0) << seen.err;
        const std::size_t shape = seen.out.find(std::string("a 25xx EEPROM: it takes ") + part.shape);
        ASSERT_NE(shape, std::string::npos) << seen.out;
        const std::size_t lookalikes = seen.out.find("it reads like a ", shape);
        ASSERT_NE(lookalikes, std::string::npos) << seen.out;
        const std::string names = seen.out.substr(lookalikes, seen.out.find('\n', lookalikes) - lookalikes);
        EXPECT_TRUE(contains(names, part.part)) << names;
        EXPECT_FALSE(contains(names, "whose data repeats")) << names;
    }
}

// The socket holds flashes the models have no sheet of as their table entries give them: a
// 16 MB part, one whose erases SFDP lists, one without SFDP.
TEST(SpiCliTest, DetectMeetsTheFlashTheSocketHolds)
{
    const struct {
        const char *part;
        std::vector<const char *> says;
    } parts[] = {
        {"W25Q128", {"SPI JEDEC ID: EF 40 18 (Winbond), a W25Q128", "16 MB, page 256 bytes"}},
        {"N25Q032", {"SPI JEDEC ID: 20 BA 16 (Micron/ST), a N25Q032", "4 MB", "erase 4 KB (20h), 64 KB (D8h)"}},
        {"SST25VF016B", {"a SST25VF016B", "SFDP: none usable", "the chip table gives its geometry"}},
        // Over 16 MB: how it is reached past there, and by whose word.
        {"W25Q256", {"32 MB", "SPI addresses: past 16 MB in its 4-byte address mode (B7h, E9h) (the chip table's "
                              "W25Q256)"}},
        {"W25Q01", {"128 MB", "SPI addresses: past 16 MB by 4-byte opcodes (13h, 12h, 21h, DCh) (its SFDP table)"}},
    };
    CliRunner cli;
    for (const auto &part : parts) {
        const CliResult detected = cli.run({"--adapter", "simulator:ch341", "--socket", part.part, "--bus", "spi", "detect"});
        ASSERT_EQ(detected.status, 0) << detected.err;
        for (const char *text : part.says)
            EXPECT_TRUE(contains(detected.out, text)) << part.part << ": " << text << '\n' << detected.out;
    }
}

TEST(SpiCliTest, DevicesListTheSpiFamilies)
{
    CliRunner cli;
    const CliResult devices = cli.run({"devices"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    for (const char *line : {"SPI: Winbond W25Q", "W25Q32", "SPI: Macronix MX25L", "SPI: Microchip 25xx",
                             "25LC1024", "spi-flash", "JEDEC ID EF 40 20; past 16 MB by 4-byte opcodes (13h, 12h, 21h, DCh)"})
        EXPECT_TRUE(contains(devices.out, line)) << line << '\n' << devices.out;
}

} // namespace

namespace {

// The user's chip list adds a part that devices lists with its file and line; a bad line stops
// the program with the same.
TEST(SpiCliTest, TheUsersChipListAddsPartsAndIsReadStrictly)
{
    CliRunner cli;
    const std::string list = cli.home() + "/config/kavlet/chips.txt";
    std::filesystem::create_directories(cli.home() + "/config/kavlet");
    std::ofstream(list) << "# mine\nspi25 25XX080 size=1K page=16 address=2 write=5ms status=WIP,WEL,BP0,BP1,-,-,-,- "
                           "protect=0Ch lock=none datasheet=\"a maker's 25XX080\"\n";
    const CliResult devices = cli.run({"devices"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    EXPECT_TRUE(contains(devices.out, "25XX080          1024 bytes")) << devices.out;
    EXPECT_TRUE(contains(devices.out, "from " + list + ":2, datasheet: a maker's 25XX080")) << devices.out;
    EXPECT_TRUE(contains(devices.out, "from " KAVLET_DATA_DIR "/chips.txt:")) << devices.out;

    std::ofstream(list) << "spi25 25XX080 size=1K\n";
    const CliResult refused = cli.run({"devices"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "kavlet-cli: " + list + ":1: 25XX080: a spi25 needs page=")) << refused.err;
}

} // namespace
