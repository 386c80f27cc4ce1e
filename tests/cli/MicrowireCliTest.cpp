// 93Cxx parts through kavlet-cli on the simulated CH341A (its 93xx adapter) and spidev.
#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;
using Arguments = std::vector<std::string>;

struct MicrowireCase {
    const char *adapter;
    Arguments device; // --device and --org as the user gives them
    const char *model;
    size_t bytes;
};

void PrintTo(const MicrowireCase &run, std::ostream *out)
{
    *out << run.adapter << ' ' << run.model;
}

Arguments with(const char *adapter, const Arguments &device, const Arguments &command)
{
    Arguments arguments = {"--adapter", adapter};
    arguments.insert(arguments.end(), device.begin(), device.end());
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
}

class MicrowireRoundTrip : public ::testing::TestWithParam<MicrowireCase> {};

} // namespace

// The whole part written, read back and verified; a second write of one changed word writes
// that word alone.
TEST_P(MicrowireRoundTrip, WriteReadVerifyAndOnlyTheWordThatDiffers)
{
    const MicrowireCase run = GetParam();
    CliRunner cli;
    std::vector<uint8_t> image = randomImage(run.bytes, static_cast<unsigned>(run.bytes));
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const CliResult written = cli.run(with(run.adapter, run.device, {"write", "image.bin"}));
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile(run.model)), image);

    const CliResult read = cli.run(with(run.adapter, run.device, {"--quiet", "read", "back.bin"}));
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), image);

    image[run.bytes / 2] ^= 0x5A;
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const CliResult again = cli.run(with(run.adapter, run.device, {"write", "image.bin"}));
    ASSERT_EQ(again.status, 0) << again.err;
    const bool x16 = contains(run.model, "x16");
    EXPECT_TRUE(contains(again.err, "Wrote 1 of " + std::to_string(run.bytes / (x16 ? 2 : 1)) + " pages")) << again.err;
    EXPECT_EQ(cli.run(with(run.adapter, run.device, {"verify", "image.bin"})).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, MicrowireRoundTrip,
    ::testing::Values(MicrowireCase{"simulator:ch341", {"--device", "93C66", "--org", "16"}, "93C66-x16", 512},
                      MicrowireCase{"simulator:ch341", {"--device", "93C86-x8"}, "93C86-x8", 2048},
                      MicrowireCase{"simulator:spidev", {"--device", "93LC46B"}, "93C46-x16", 128},
                      MicrowireCase{"simulator:spidev", {"--device", "AT93C56", "--org", "8"}, "93C56-x8", 256}),
    [](const ::testing::TestParamInfo<MicrowireCase> &info) {
        std::string name = std::string(info.param.adapter).substr(10) + "_" + info.param.model;
        for (char &c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        }
        return name;
    });

// An image saved low byte first goes on and comes off in the part's own order.
TEST(MicrowireCliTest, SwapBytesTurnsEachWordAround)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.path("low-first.bin"), {0x34, 0x12, 0x78, 0x56});
    const Arguments part = {"--device", "93C46-x16", "--swap-bytes"};
    const CliResult written = cli.run(with("simulator:ch341", part, {"write", "low-first.bin"}));
    ASSERT_EQ(written.status, 0) << written.err;
    const std::vector<uint8_t> chip = CliRunner::readBytes(cli.chipFile("93C46-x16"));
    EXPECT_EQ(std::vector<uint8_t>(chip.begin(), chip.begin() + 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    ASSERT_EQ(cli.run(with("simulator:ch341", part, {"read", "back.bin"})).status, 0);
    const std::vector<uint8_t> back = CliRunner::readBytes(cli.path("back.bin"));
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 4), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
}

// Erase is ERAL and a fill WRAL only at a supply every maker allows them at; below, every word
// is written, and the report says why.
TEST(MicrowireCliTest, EraseAndFillUseTheBulkCommandsOnlyAtFiveVolts)
{
    struct Case {
        const char *supply;
        Arguments command;
        uint8_t holds;
        const char *says;
    };
    const Case cases[] = {
        {"5", {"erase"}, 0xFF, "Erased the whole chip (512 bytes) and wrote 0 of 512 pages"},
        {"5", {"fill", "00"}, 0x00, "Filled the whole chip (512 bytes) with 00 in one command"},
        {"3.3", {"erase"}, 0xFF, "Wrote 512 of 512 pages (word by word: a 93C66 takes ERAL and WRAL only from 4.5 V, "
                                  "and its supply is 3.3 V)"},
        {"3.3", {"fill", "00"}, 0x00, "Wrote 512 of 512 pages (word by word"},
    };
    CliRunner cli;
    CliRunner::writeBytes(cli.path("image.bin"), std::vector<uint8_t>(512, 0x11));
    const Arguments part = {"--device", "93C66-x8"};
    for (const Case &run : cases) {
        ASSERT_EQ(cli.run(with("simulator:ch341", part, {"--no-backup", "write", "image.bin"})).status, 0);
        Arguments command = {"--supply", run.supply, "--no-backup"};
        command.insert(command.end(), run.command.begin(), run.command.end());
        const CliResult changed = cli.run(with("simulator:ch341", part, command));
        ASSERT_EQ(changed.status, 0) << changed.err;
        EXPECT_TRUE(contains(changed.err, run.says)) << changed.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("93C66-x8")), std::vector<uint8_t>(512, run.holds));
    }
}

// Kavlet.INI's [Microwire] Supply= is what --supply says, when it is not given; one that cannot be
// read stops a 93Cxx run before anything is touched (--supply overrides it), and no other run.
TEST(MicrowireCliTest, TheSupplyInKavletIniIsReadStrictly)
{
    CliRunner cli;
    const Arguments part = {"--device", "93C66-x8", "--no-backup"};
    std::ofstream(cli.settingsFile()) << "[Microwire]\nSupply=5\n";
    const CliResult bulk = cli.run(with("simulator:ch341", part, {"fill", "00"}));
    ASSERT_EQ(bulk.status, 0) << bulk.err;
    EXPECT_TRUE(contains(bulk.err, "Filled the whole chip (512 bytes) with 00 in one command")) << bulk.err;

    std::ofstream(cli.settingsFile()) << "[Microwire]\nSupply=five\n";
    const CliResult refused = cli.run(with("simulator:ch341", part, {"erase"}));
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_TRUE(contains(refused.err, "Kavlet.INI, line 2: Supply=five is not a supply; it takes the 93Cxx's supply "
                                      "in volts, 1.8 to 5.5"))
        << refused.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("93C66-x8")), std::vector<uint8_t>(512, 0x00));
    const CliResult stated = cli.run(with("simulator:ch341", part, {"--supply", "3.3", "erase"}));
    EXPECT_EQ(stated.status, 0) << stated.err;
    EXPECT_TRUE(contains(stated.err, "word by word")) << stated.err;
    EXPECT_EQ(cli.run({"--adapter", "simulator", "--device", "24C02", "--no-backup", "fill", "00"}).status, 0);
}

// An x16 image for a part the adapter sets to x8 (the faults file's org): the part answers after
// the x8 address bits, so the write stops before its backup and its first word, on either adapter.
TEST(MicrowireCliTest, AnX16ImageOntoAPartSetToX8IsRefusedBeforeItsFirstWord)
{
    for (const char *adapter : {"simulator:ch341", "simulator:spidev"}) {
        CliRunner cli;
        const std::vector<uint8_t> before = randomImage(512, 5);
        CliRunner::writeBytes(cli.chipFile("93C66-x16"), before);
        std::ofstream(cli.home() + "/data/kavlet/93C66-x16.faults") << "org 8\n";
        CliRunner::writeBytes(cli.path("image.bin"), randomImage(512, 6));
        const CliResult written = cli.run(with(adapter, {"--device", "93C66-x16"}, {"write", "image.bin"}));
        EXPECT_EQ(written.status, 3) << adapter << ": " << written.err;
        EXPECT_TRUE(contains(written.err, "the part answers a READ after 9 address bits, as a 93C56 (x8) or 93C66 (x8) "
                                          "does, but a 93C66 (x16) takes 8; check the part and the organisation"))
            << written.err;
        EXPECT_FALSE(contains(written.err, "Backup")) << written.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("93C66-x16")), before) << adapter;
    }
}

struct RefusalCase {
    const char *name;
    Arguments arguments;
    const char *says;
};

void PrintTo(const RefusalCase &refusal, std::ostream *out)
{
    *out << refusal.name;
}

class MicrowireRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Refused before anything touches the part, with what to say instead.
TEST_P(MicrowireRefusals, SayWhatIsMissing)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.path("big.bin"), randomImage(129, 1));
    const RefusalCase &refusal = GetParam();
    const CliResult result = cli.run(with("simulator:ch341", refusal.arguments, {}));
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(contains(result.err, refusal.says)) << result.err;
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile("93C46-x16")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MicrowireRefusals,
    ::testing::Values(
        RefusalCase{"NoOrganisation", {"--device", "93C66", "read", "x.bin"}, "takes its organisation from its ORG pin"},
        RefusalCase{"FixedOrganisation", {"--device", "93LC46B", "--org", "8", "read", "x.bin"}, "x16, not x8"},
        RefusalCase{"OrgOnAnotherChip", {"--device", "24C02", "--org", "8", "read", "x.bin"}, "--org is for 93Cxx"},
        RefusalCase{"SwapOnX8", {"--device", "93C46-x8", "--swap-bytes", "read", "x.bin"}, "--swap-bytes is for"},
        RefusalCase{"SupplyOnI2c", {"--device", "24C02", "--supply", "5", "read", "x.bin"}, "--supply is for 93Cxx"},
        RefusalCase{"ImageTooLarge", {"--device", "93C46-x16", "write", "big.bin"}, "129"},
        RefusalCase{"SwapHalfAWord", {"--device", "93C46-x16", "--swap-bytes", "write", "big.bin"},
                    "not whole 16-bit words"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// detect --bus microwire reads only, on the adapters that have the pins for it.
TEST(MicrowireCliTest, DetectTellsTheAddressBitsAndWhereThereIsNoMicrowireSide)
{
    CliRunner cli;
    const CliResult found = cli.run({"--adapter", "simulator:spidev", "--device", "93C46-x16", "detect", "--bus", "microwire"});
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_TRUE(contains(found.out, "a part answers a READ after 6 address bits: a 93C46 (x16)")) << found.out;
    const CliResult none = cli.run({"--adapter", "simulator", "detect", "--bus", "microwire"});
    EXPECT_NE(none.status, 0);
    EXPECT_TRUE(contains(none.err, "no Microwire side")) << none.err;
}

// check reads a 93Cxx's first words several times and a spread twice; it once took the part for
// an I2C EEPROM and crashed.
TEST(MicrowireCliTest, CheckReadsTheFirstWordsOnEitherAdapter)
{
    CliRunner cli;
    for (const char *adapter : {"simulator:ch341", "simulator:spidev"}) {
        const CliResult checked = cli.run(with(adapter, {"--device", "93C66-x16"}, {"check"}));
        EXPECT_EQ(checked.status, 0) << adapter << ": " << checked.err;
        EXPECT_TRUE(contains(checked.out, "First words: ")) << checked.out;
        EXPECT_TRUE(contains(checked.out, "Stable: every read of the 93C66-x16 agreed.")) << checked.out;
    }
}
