#include "CliRunner.h"
#include "CliTestData.h"
#include "../Unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using CliTestData::contains;

// A chip whose contents show in a dump: printable text, then the bytes 00..FF over and over.
std::vector<uint8_t> patternImage(size_t size)
{
    std::vector<uint8_t> image(size);
    for (size_t i = 0; i < size; ++i)
        image[i] = static_cast<uint8_t>(i);
    const std::string text = "Kavlet test chip";
    std::copy(text.begin(), text.end(), image.begin());
    return image;
}

// Only write, erase and fill change what the simulator keeps: the commands that read leave its
// folder as it was, a lock beside the chip aside, on every simulated adapter. detect once saved
// the chip's file, and the simulated I2C bus made its node there (and could not start where the
// folder is read-only).
TEST(CommandTest, CommandsThatReadLeaveTheSimulatorsFolderAsItWas)
{
    namespace fs = std::filesystem;
    CliRunner cli;
    const std::string data = cli.home() + "/data/kavlet";
    const std::vector<uint8_t> image = patternImage(256);
    CliRunner::writeBytes(cli.chipFile("24C02"), image);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const fs::file_time_type made = fs::last_write_time(cli.chipFile("24C02")) - std::chrono::hours(24);
    fs::last_write_time(cli.chipFile("24C02"), made); // a day old: a rewrite of the same bytes shows

    const std::vector<std::vector<std::string>> commands = {
        {"read", "out.bin"}, {"verify", "image.bin"}, {"dump"}, {"detect"}};
    for (const char *adapter : {"simulator", "simulator:ch341", "simulator:i2c-dev"}) {
        for (const std::vector<std::string> &command : commands) {
            std::vector<std::string> arguments = {"--adapter", adapter, "--device", "24C02"};
            arguments.insert(arguments.end(), command.begin(), command.end());
            const CliResult result = cli.run(arguments);
            SCOPED_TRACE(std::string(adapter) + " " + command[0]);
            EXPECT_EQ(result.status, 0) << result.err;
        }
    }
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--adapter", "simulator:i2c-dev", "--device", "24C04", "detect"},
          std::vector<std::string>{"backups"}, std::vector<std::string>{"adapters"}}) {
        EXPECT_EQ(cli.run(arguments).status, 0) << arguments.back();
    }

    std::vector<std::string> kept;
    for (const std::string &name : cli.filesIn(data)) {
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".lock") != 0)
            kept.push_back(name);
    }
    EXPECT_EQ(kept, std::vector<std::string>{"24C02.bin"}) << "no other chip, no backup, no bus node";
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), image);
    EXPECT_TRUE(fs::last_write_time(cli.chipFile("24C02")) == made) << "the chip's file was written again";
}

// A user whose data folder is read-only reads, verifies, dumps and detects on every simulated
// adapter. Root ignores permissions, so the runs are nobody's.
TEST(CommandTest, CommandsThatReadWorkInAReadOnlyDataFolder)
{
    namespace fs = std::filesystem;
    CliRunner cli;
    const std::string data = cli.home() + "/data/kavlet";
    CliRunner::writeBytes(cli.chipFile("24C02"), patternImage(256));
    CliRunner::writeBytes(cli.path("image.bin"), patternImage(256));
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms open = readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    fs::permissions(cli.home(), open | fs::perms::owner_write);
    fs::permissions(cli.path("io"), fs::perms::all);
    fs::permissions(cli.chipFile("24C02"), readable);
    fs::permissions(data, open);
    if (Unprivileged::run([] { return std::to_string(::access(KAVLET_CLI, X_OK)); }) != "0")
        GTEST_SKIP() << "the user nobody cannot run " << KAVLET_CLI;

    std::string expected;
    const std::string report = Unprivileged::run([&] {
        std::string text;
        for (const char *adapter : {"simulator", "simulator:ch341", "simulator:i2c-dev"}) {
            for (const std::vector<std::string> &command : {std::vector<std::string>{"read", "io/out.bin"},
                                                            std::vector<std::string>{"verify", "image.bin"},
                                                            std::vector<std::string>{"dump"},
                                                            std::vector<std::string>{"detect"}}) {
                std::vector<std::string> arguments = {"--adapter", adapter, "--device", "24C02"};
                arguments.insert(arguments.end(), command.begin(), command.end());
                const CliResult result = cli.run(arguments);
                text += std::string(adapter) + " " + command[0] + ": " + std::to_string(result.status)
                        + (result.status == 0 ? std::string() : " " + result.err) + "\n";
            }
        }
        return text;
    });
    for (const char *adapter : {"simulator", "simulator:ch341", "simulator:i2c-dev"}) {
        for (const char *command : {"read", "verify", "dump", "detect"})
            expected += std::string(adapter) + " " + command + ": 0\n";
    }
    EXPECT_EQ(report, expected);
    fs::permissions(data, fs::perms::owner_all);
}

TEST(CommandTest, VerifyReportsTheFirstDifferenceAndTheCount)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = patternImage(256);
    CliRunner::writeBytes(cli.chipFile("SDA3526"), chip);
    CliRunner::writeBytes(cli.path("same.bin"), chip);
    std::vector<uint8_t> other = chip;
    other[0x40] = 0x55;
    other[0x41] ^= 0xFF;
    other[0xFF] ^= 0x01;
    CliRunner::writeBytes(cli.path("other.bin"), other);

    const CliResult same = cli.run({"verify", "same.bin", "--device", "SDA3526"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(contains(same.err, "Verify OK")) << same.err;

    const CliResult differs = cli.run({"verify", "other.bin", "--device", "SDA3526", "--quiet"});
    EXPECT_EQ(differs.status, 1);
    EXPECT_EQ(differs.err, "kavlet-cli: Verify failed: 3 bytes differ, first at 0040: expected 55, read 40.\n");
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("SDA3526")), chip) << "verify must not write";
}

TEST(CommandTest, ShortFileVerifiesAgainstAnErasedRest)
{
    CliRunner cli;
    std::vector<uint8_t> chip(512, 0xFF);
    chip[0] = 0x12;
    CliRunner::writeBytes(cli.chipFile("SDA3546"), chip);
    CliRunner::writeBytes(cli.path("short.bin"), {0x12});
    const CliResult same = cli.run({"--device", "SDA3546", "verify", "short.bin"});
    EXPECT_EQ(same.status, 0);
    EXPECT_TRUE(contains(same.err, "Note: 'short.bin' has 1 byte; the rest of the SDA3546 must be blank (FF)"))
        << same.err;
    chip[0x1FF] = 0x00;
    CliRunner::writeBytes(cli.chipFile("SDA3546"), chip);
    const CliResult differs = cli.run({"--device", "SDA3546", "verify", "short.bin"});
    EXPECT_EQ(differs.status, 1);
    EXPECT_TRUE(contains(differs.err, "1 byte differs, first at 01FF: expected FF (blank past the end of 'short.bin'), read 00."))
        << differs.err;
}

// One image check for every command that takes an image: what write refuses, verify refuses
// too, before the chip is read. Empty, too long or with records past the chip's end, the file
// does not fit the chip named: wrong usage, one status (an empty one once gave 2, a long one 3).
TEST(CommandTest, VerifyRefusesTheImagesWriteRefuses)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = patternImage(256);
    CliRunner::writeBytes(cli.chipFile("24C02"), chip);
    CliRunner::writeBytes(cli.path("empty.bin"), {});
    CliRunner::writeBytes(cli.path("long.bin"), patternImage(257));
    const std::vector<uint8_t> emptyHex = {':', '0', '0', '0', '0', '0', '0', '0', '1', 'F', 'F', '\n'};
    CliRunner::writeBytes(cli.path("empty.hex"), emptyHex);
    const std::string far = ":0100FF0055AB\n:0101000055A9\n:00000001FF\n";
    CliRunner::writeBytes(cli.path("far.hex"), std::vector<uint8_t>(far.begin(), far.end()));
    const struct {
        const char *file;
        int status;
        const char *write;
        const char *verify;
    } cases[] = {
        {"empty.bin", 2, "'empty.bin' is empty: nothing to write", "'empty.bin' is empty: nothing to compare"},
        {"empty.hex", 2, "'empty.hex' is empty: nothing to write", "'empty.hex' is empty: nothing to compare"},
        {"long.bin", 2, "'long.bin' has 257 bytes; the 24C02 holds 256: nothing was written",
         "'long.bin' has 257 bytes; the 24C02 holds 256: nothing was compared"},
        {"far.hex", 2, "far.hex: line 2: data reaches address 0100, past the 256 bytes available",
         "far.hex: line 2: data reaches address 0100, past the 256 bytes available"},
    };
    for (const auto &refused : cases) {
        for (const char *command : {"write", "verify"}) {
            SCOPED_TRACE(std::string(command) + " " + refused.file);
            const CliResult result = cli.run({"--device", "24C02", command, refused.file});
            EXPECT_EQ(result.status, refused.status) << result.err;
            EXPECT_TRUE(contains(result.err, std::string(command) == "write" ? refused.write : refused.verify))
                << result.err;
            EXPECT_FALSE(contains(result.err, "Verify OK")) << result.err;
        }
    }
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), chip);
}

TEST(CommandTest, DumpPrintsSixteenBytesARowWithTheCharacters)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile("SDA3526"), patternImage(256));
    const CliResult dump = cli.run({"--device", "sda3526", "--quiet", "dump"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    std::istringstream lines(dump.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0], "0000  4B 61 76 6C 65 74 20 74 65 73 74 20 63 68 69 70  Kavlet test chip");
    EXPECT_EQ(rows[1], "0010  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F  ................");
    EXPECT_EQ(rows[7], "0070  70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F  pqrstuvwxyz{|}~.");
    EXPECT_EQ(rows[15], "00F0  F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF  ................");
}

TEST(CommandTest, FillAndEraseSetEveryCellAndKeepTheChip)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile("SDA3546"), patternImage(512));
    const CliResult zero = cli.run({"--device", "SDA3546", "fill", "00"});
    ASSERT_EQ(zero.status, 0) << zero.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("SDA3546")), std::vector<uint8_t>(512, 0x00));
    const CliResult erase = cli.run({"--device", "SDA3546", "erase"});
    ASSERT_EQ(erase.status, 0) << erase.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("SDA3546")), std::vector<uint8_t>(512, 0xFF));
}

TEST(CommandTest, UsageErrorsExitWithTwoAndAHint)
{
    const struct {
        std::vector<std::string> arguments;
        const char *reason;
    } cases[] = {
        {{}, "no command given"},
        {{"frob"}, "unknown command 'frob'"},
        {{"--frob", "dump"}, "unknown option '--frob'"},
        {{"-x", "dump"}, "unknown option '-x'"},
        {{"dump"}, "say which chip with --device NAME"},
        {{"--device", "24C33", "dump"}, "unknown device '24C33'"},
        {{"--device"}, "option --device needs a value"},
        {{"--device", "24C02", "read"}, "read needs a FILE"},
        {{"--device", "24C02", "write"}, "write needs a FILE"},
        {{"--device", "24C02", "verify"}, "verify needs a FILE"},
        {{"--device", "24C02", "read", "a.bin", "b.bin"}, "unexpected argument 'b.bin'"},
        {{"--device", "24C02", "fill"}, "fill needs a value: 00 or FF"},
        {{"--device", "24C02", "fill", "55"}, "fill value '55': use 00 or FF"},
        {{"--device", "24C02", "--port", "Port4", "dump"}, "unknown port 'Port4'"},
        {{"--device", "24C02", "--port", "0x3bd", "dump"}, "unknown port '0x3bd'"},
        {{"--device", "24C02", "--adapter", "usb", "dump"}, "unknown adapter 'usb'"},
        {{"--trace", "t.vcd", "devices"}, "--trace records the bus"},
        {{"--device", "24C02", "--trace=", "dump"}, "option --trace needs a file name"},
        {{"--device", "24C02", "write", "empty.bin"}, "'empty.bin' is empty: nothing to write"},
        {{"--device", "24C02", "--speed", "0", "dump"}, "speed '0': give the clock in kHz, a whole number from 1 to 200000"},
        {{"--device", "24C02", "--speed", "fast", "dump"}, "speed 'fast'"},
    };
    CliRunner cli;
    CliRunner::writeBytes(cli.path("empty.bin"), {});
    for (const auto &usage : cases) {
        const CliResult result = cli.run(usage.arguments);
        SCOPED_TRACE(usage.reason);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err.rfind("kavlet-cli: ", 0), 0u) << result.err;
        EXPECT_TRUE(contains(result.err, usage.reason)) << result.err;
        EXPECT_TRUE(contains(result.err, "try 'kavlet-cli --help'")) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile("24C02"))) << "no usage error touches a chip";
}

TEST(CommandTest, HelpVersionAndDevicesNeedNoChip)
{
    CliRunner cli;
    const CliResult help = cli.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: kavlet-cli")) << help.out;
    // A write erases nothing unless in byte mode, and says what a short file leaves.
    EXPECT_FALSE(contains(help.out, "erase the chip")) << help.out;
    EXPECT_TRUE(contains(help.out, "the chip is set to FF")) << help.out;
    const CliResult version = cli.run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(contains(version.out, "kavlet-cli 1.")) << version.out;
    const CliResult devices = cli.run({"devices"});
    EXPECT_EQ(devices.status, 0);
    for (const char *line : {
             "24C16        2048    16              1         5 ms  24C     0x50 0x51 0x52 0x53 0x54 0x55 0x56 0x57; "
             "also sold as AT24C16, 24LC16B,",
             "SDA3586      1024     1              1         0 ms  SDA     0x50 0x52 0x54 0x56\n",
             "24CM01     131072   256              2         5 ms  24C     0x50 0x51; also sold as 24C1024, AT24CM01, "
             "M24M01, CAT24M01\n",
             "24LC1025   131072   128              2         5 ms  24C     0x50 0x54; also sold as 24AA1025, 24FC1025\n",
             "24LC1026   131072   128              2         5 ms  24C     0x50 0x51; also sold as 24AA1026, 24FC1026\n"})
        EXPECT_TRUE(contains(devices.out, line)) << devices.out;
}

// Root reads and writes almost anything: these names fail for everyone.
TEST(CommandTest, FileFailuresExitWithThreeAndLeaveNothingBehind)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.path("plain.bin"), {1, 2, 3});
    std::filesystem::create_directory(cli.path("folder"));
    const struct {
        std::vector<std::string> arguments;
        const char *message;
    } cases[] = {
        {{"verify", "missing.bin"}, "cannot read 'missing.bin': File not found"},
        {{"write", "missing.bin"}, "cannot read 'missing.bin': File not found"},
        {{"write", "folder"}, "cannot read 'folder': Is a directory"},
        {{"read", "folder"}, "cannot write 'folder': Is a directory"},
        {{"read", "plain.bin/out.bin"}, "cannot write 'plain.bin/out.bin': Not a directory"},
        {{"read", "/proc/kavlet.bin"}, "cannot write '/proc/kavlet.bin': "},
        {{"--trace", "plain.bin/t.vcd", "dump"}, "--trace: cannot write 'plain.bin/t.vcd': Not a directory"},
    };
    for (const auto &failure : cases) {
        std::vector<std::string> arguments = {"--device", "24C02"};
        arguments.insert(arguments.end(), failure.arguments.begin(), failure.arguments.end());
        const CliResult result = cli.run(arguments);
        SCOPED_TRACE(failure.message);
        EXPECT_EQ(result.status, 3);
        EXPECT_TRUE(contains(result.err, "kavlet-cli: " + std::string(failure.message))) << result.err;
    }
    EXPECT_EQ(CliRunner::readBytes(cli.path("plain.bin")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(cli.filesIn(cli.path("folder")).empty());
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile("24C02"))) << "a file failure comes before the chip";
}

TEST(CommandTest, InterruptedReadLeavesNoFile)
{
    CliRunner cli;
    const pid_t child = cli.start({"--device", "24C256", "read", "chip.bin"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ::kill(child, SIGINT);
    const CliResult result = cli.finish(child);
    EXPECT_EQ(result.status, 130) << result.err;
    EXPECT_TRUE(contains(result.err, "kavlet-cli: interrupted")) << result.err;
    for (const std::string &name : cli.filesIn(cli.home()))
        EXPECT_EQ(name.find("chip.bin"), std::string::npos) << name;
}

TEST(CommandTest, ForcedRealAdapterWithoutPortFails)
{
    if (std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "this machine has a parallel port";
    CliRunner cli;
    const CliResult result = cli.run({"--device", "24C02", "--adapter", "ppdev", "--port", "0x3BC", "dump"});
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(contains(result.err, "no parallel port at")) << result.err;
    EXPECT_EQ(result.out, "");
}

} // namespace

TEST(CommandTest, SpeedSetsTheClockOfTheCh341aThatRunsTheCommand)
{
    CliRunner cli;
    for (const char *kilohertz : {"20", "400", "750"}) {
        const CliResult result = cli.run({"--adapter", "simulator:ch341", "--speed", kilohertz, "--device", "24C02", "dump"});
        SCOPED_TRACE(kilohertz);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(result.err, "simulated CH341A, " + std::string(kilohertz) + " kHz")) << result.err;
    }
}

// The simulated CH347 carries the I2C chips as well as its SPI socket, and is listed.
TEST(CommandTest, TheSimulatedCh347WritesAndReadsAnI2cChipAndIsListed)
{
    CliRunner cli;
    const std::vector<uint8_t> image = CliTestData::randomImage(2048, 16);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    const CliResult written = cli.run({"--adapter", "simulator:ch347", "--speed", "400", "--device", "24C16", "write", "image.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(contains(written.err, "simulated CH347T, I2C at 400 kHz")) << written.err;
    const CliResult read = cli.run({"--adapter", "simulator:ch347", "--device", "24C16", "--quiet", "read", "back.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(CliRunner::readBytes(cli.path("back.bin")), image);
    const CliResult listed = cli.run({"adapters"});
    EXPECT_TRUE(contains(listed.out, "simulator:ch347")) << listed.out;
}

// One meaning for --speed and Speed= whichever adapter runs and wherever it was named: the clock
// asked for, which the adapter rounds down to one it has, and the adapter line says which.
TEST(CommandTest, SpeedIsTheClockAskedOnEveryAdapterFromTheCommandLineOrTheSettings)
{
    CliRunner cli;
    struct Case {
        const char *settings;
        std::vector<std::string> arguments;
        const char *says;
    } cases[] = {
        {"[Adapter]\nKind=simulator:spidev\n", {"--speed", "5000"}, "SPI at 5000 kHz"},
        {"[Adapter]\nKind=simulator:spidev\nSpeed=400\n", {}, "SPI at 400 kHz"},
        {"[Adapter]\nKind=simulator:spidev\n", {}, "SPI at 1000 kHz"},
        {"[Adapter]\nKind=simulator:ch347\nSpeed=20000\n", {}, "SPI at 15000 kHz (asked 20000 kHz)"},
        {"[Adapter]\nKind=simulator:ch341\nSpeed=500\n", {}, "simulated CH341A, 400 kHz (asked 500 kHz)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        const std::string text = c.settings;
        CliRunner::writeBytes(cli.settingsFile(), {text.begin(), text.end()});
        std::vector<std::string> arguments = c.arguments;
        for (const char *word : {"--device", "W25Q32", "read", "back.bin"})
            arguments.emplace_back(word);
        const CliResult result = cli.run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(result.err, c.says)) << result.err;
    }
    // Taken and ignored no more: an adapter without a clock says the one asked is not used.
    const CliResult none = cli.run({"--adapter", "simulator", "--speed", "400", "--device", "24C02", "dump"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_TRUE(contains(none.err, "it has no clock to set, so the 400 kHz asked for is not used")) << none.err;
}

namespace {

using CliTestData::randomImage;

void writeText(const std::string &path, const std::string &text)
{
    CliRunner::writeBytes(path, {text.begin(), text.end()});
}

} // namespace

// A trace never replaces a file of the same run, by whatever name it is given: refused before
// the image, the chip or the settings are touched.
TEST(CommandTest, ATraceOntoAFileOfTheRunIsRefusedFirst)
{
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(256, 21);
    const std::vector<uint8_t> chip = randomImage(256, 22);
    CliRunner::writeBytes(cli.path("image.bin"), image);
    CliRunner::writeBytes(cli.chipFile("24C02"), chip);
    ASSERT_EQ(::link(cli.path("image.bin").c_str(), cli.path("hard.bin").c_str()), 0);
    const std::string settings = CliRunner::readText(cli.settingsFile());
    const struct {
        std::vector<std::string> arguments;
        const char *message;
    } cases[] = {
        {{"--trace", "image.bin", "write", "image.bin"}, "--trace 'image.bin' is 'image.bin', the image of this run"},
        {{"--trace", "./sub/../image.bin", "verify", "image.bin"}, "the image of this run"},
        {{"--trace", "hard.bin", "verify", "image.bin"}, "the image of this run"},
        {{"--trace", "image.bin", "read", "image.bin"}, "the image of this run"},
        {{"--trace", cli.chipFile("24C02"), "dump"}, "where the simulated 24C02 keeps its contents"},
        {{"--trace", cli.chipFile("24C02"), "detect"}, "where the simulated 24C02 keeps its contents"},
        {{"--trace", cli.settingsFile(), "erase"}, "the settings file"},
    };
    std::filesystem::create_directory(cli.path("sub"));
    for (const auto &refused : cases) {
        std::vector<std::string> arguments = {"--device", "24C02"};
        arguments.insert(arguments.end(), refused.arguments.begin(), refused.arguments.end());
        const CliResult result = cli.run(arguments);
        SCOPED_TRACE(refused.message);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(contains(result.err, refused.message)) << result.err;
        EXPECT_TRUE(contains(result.err, "the trace would replace it")) << result.err;
        EXPECT_EQ(CliRunner::readBytes(cli.path("image.bin")), image);
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), chip);
        EXPECT_EQ(CliRunner::readText(cli.settingsFile()), settings);
    }
    EXPECT_FALSE(std::filesystem::exists(cli.home() + "/data/kavlet/backups"));
}

// Two outputs of one run never land on one file or stream, whatever names lead there: "-",
// /dev/stdout, or the file the shell sent the standard output to. Refused before anything is
// written; a trace of its own beside data on the standard output is fine.
TEST(CommandTest, TheTraceNeverSharesAFileOrStreamWithTheData)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(256, 23);
    CliRunner::writeBytes(cli.chipFile("24C02"), chip);
    const std::vector<uint8_t> kept = {'k', 'e', 'p', 't'};
    const std::vector<std::string> device = {"--device", "24C02"};
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), device.begin(), device.end());
        return arguments;
    };
    const auto refused = [](const CliResult &result, const std::string &message) {
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_TRUE(contains(result.err, message)) << result.err;
        EXPECT_EQ(result.out, "");
    };
    refused(cli.run(with({"--trace", "-", "read", "-"})),
            "--trace '-' is the standard output, where the image goes: the trace would be mixed into it");
    refused(cli.run(with({"--trace", "/dev/stdout", "dump"})), "the standard output, where the dump goes");
    refused(cli.run(with({"--trace", "-", "detect"})), "the standard output, where detect's report goes");
    refused(cli.run(with({"--trace", "-", "check"})), "the standard output, where check's report goes");

    // The shell's "> t.vcd" and "< t.vcd": the trace would take the file's place.
    for (const char *command : {"read", "verify"}) {
        SCOPED_TRACE(command);
        CliRunner::writeBytes(cli.path("t.vcd"), kept);
        const int fd = ::open(cli.path("t.vcd").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::vector<std::string> arguments = with({"--trace", "t.vcd", command, "-"});
        const CliResult result = std::string(command) == "read" ? cli.runWithOutput(arguments, fd)
                                                                : cli.finish(cli.start(arguments, fd));
        ::close(fd);
        refused(result, std::string("--trace 't.vcd' is the standard ")
                            + (std::string(command) == "read" ? "output, where the image goes: the trace would be "
                                                                "mixed into it"
                                                              : "input, where the image comes from: the trace "
                                                                "would replace it"));
        EXPECT_EQ(CliRunner::readBytes(cli.path("t.vcd")), kept);
    }
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), chip);

    const CliResult apart = cli.run(with({"--trace", "-", "--quiet", "read", "chip.bin"}));
    EXPECT_EQ(apart.status, 0) << apart.err;
    EXPECT_TRUE(contains(apart.out, "$enddefinitions")) << "the trace went to the standard output";
    EXPECT_EQ(CliRunner::readBytes(cli.path("chip.bin")), chip);
}

// kavlet-cli never lands on the simulator by itself: a setting it cannot understand, or an
// automatic choice that finds nothing, is exit 3 saying what to do, however quiet the run.
TEST(CommandTest, SettingsAreReadStrictlyAndNothingFoundIsNoSimulator)
{
    const std::filesystem::path parports = "/proc/sys/dev/parport";
    if ((std::filesystem::exists(parports) && !std::filesystem::is_empty(parports))
        || std::filesystem::exists("/dev/parport0"))
        GTEST_SKIP() << "this machine has a parallel port: the automatic choice finds it";
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(256, 23);
    CliRunner::writeBytes(cli.chipFile("24C02"), chip);
    CliRunner::writeBytes(cli.path("image.bin"), randomImage(256, 24));
    const struct {
        const char *settings;
        const char *message;
    } cases[] = {
        {"[Adapter]\nKind=ch341a\n", "Kavlet.INI, line 2: Kind=ch341a names no adapter; it takes auto, ppdev"},
        {"[Adapter]\nKind=i2c-dev\n", "Kavlet.INI, line 2: Kind=i2c-dev needs Bus=N"},
        {"[Device Port]\nPort=Port1\n", "no adapter found: no parallel port at 0378, no CH341A or CH347 on USB"},
        {"", "to work on the simulated chips, say so: --adapter simulator"},
    };
    for (const auto &setting : cases) {
        SCOPED_TRACE(setting.settings);
        writeText(cli.settingsFile(), setting.settings);
        const CliResult result = cli.run({"--device", "24C02", "--quiet", "--no-backup", "write", "image.bin"});
        EXPECT_EQ(result.status, 3);
        EXPECT_TRUE(contains(result.err, setting.message)) << result.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), chip);
    }

    const CliResult named = cli.run({"--adapter", "simulator", "--device", "24C02", "dump"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(contains(named.err, "kavlet-cli: Adapter: simulated (chosen on the command line)")) << named.err;
    writeText(cli.settingsFile(), "[Adapter]\nKind=simulator\n");
    const CliResult set = cli.run({"--device", "24C02", "dump"});
    EXPECT_TRUE(contains(set.err, "kavlet-cli: Adapter: simulated (chosen in the settings)")) << set.err;
}
