#include "CliRunner.h"
#include "CliTestData.h"
#include "OtherKavlet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

std::vector<std::string> backupsOf(const CliRunner &cli)
{
    const std::string folder = cli.home() + "/data/kavlet/backups";
    return std::filesystem::exists(folder) ? cli.filesIn(folder) : std::vector<std::string>{};
}

} // namespace

// A write only sends the pages that differ from what the chip holds, and says how many.
TEST(ChangeTest, AWriteSendsOnlyThePagesThatDiffer)
{
    CliRunner cli;
    std::vector<uint8_t> image = randomImage(32768, 1);
    CliRunner::writeBytes(cli.chipFile("24C256"), image);
    for (size_t address : {100, 5000, 32767})
        image[address] ^= 0x40;
    CliRunner::writeBytes(cli.path("new.bin"), image);
    const std::vector<std::string> args = {"--adapter", "simulator:i2c-dev", "--device", "24C256", "write", "new.bin"};

    const CliResult changed = cli.run(args);
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_TRUE(contains(changed.err, "kavlet-cli: Wrote 3 of 512 pages (the rest already held the image); verified "
                                      "32768 bytes: the 24C256 holds 'new.bin'"))
        << changed.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C256")), image);

    const CliResult again = cli.run(args);
    EXPECT_TRUE(contains(again.err, "kavlet-cli: Wrote 0 of 512 pages")) << again.err;

    std::vector<std::string> allPages = args;
    allPages.insert(allPages.begin(), {"--all-pages", "--no-backup"});
    const CliResult all = cli.run(allPages);
    EXPECT_TRUE(contains(all.err, "kavlet-cli: Wrote 512 of 512 pages; verified 32768 bytes")) << all.err;

    const CliResult erased = cli.run({"--adapter", "simulator:i2c-dev", "--device", "24C256", "erase"});
    EXPECT_TRUE(contains(erased.err, "kavlet-cli: Wrote 512 of 512 pages; verified 32768 bytes: the 24C256 holds FF "
                                     "in every cell."))
        << erased.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C256")), std::vector<uint8_t>(32768, 0xFF));
}

// Two runs on one chip: the second waits a moment for the first, then says it is busy and
// touches nothing; once the chip is free within the moment, it goes on from what the chip holds.
TEST(ChangeTest, ASecondRunOnABusyChipWaitsOrSaysBusy)
{
    CliRunner cli;
    const std::vector<uint8_t> held = randomImage(256, 2);
    CliRunner::writeBytes(cli.chipFile("24C02"), held);
    CliRunner::writeBytes(cli.path("new.bin"), randomImage(256, 3));
    const std::vector<std::string> write = {"--adapter", "simulator", "--device", "24C02", "write", "new.bin"};
    {
        OtherKavlet other(cli.chipFile("24C02") + ".lock");
        const CliResult busy = cli.run(write);
        EXPECT_EQ(busy.status, 3) << busy.err;
        EXPECT_TRUE(contains(busy.err, "kavlet-cli: busy: another Kavlet is using the simulated 24C02 ('"
                                           + cli.chipFile("24C02") + "'); try again when it has finished"))
            << busy.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), held);
        EXPECT_TRUE(backupsOf(cli).empty());

        const CliResult reading = cli.run({"--adapter", "simulator", "--device", "24C02", "dump"});
        EXPECT_EQ(reading.status, 3) << "a read waits for a change to end too";
        const CliResult probing = cli.run({"--adapter", "simulator:i2c-dev", "--device", "24C02", "detect"});
        EXPECT_EQ(probing.status, 3) << "detect keeps the chip as it found it: never between another run's steps";
    }
    OtherKavlet other(cli.chipFile("24C02") + ".lock");
    const pid_t second = cli.start(write);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    other.release();
    const CliResult waited = cli.finish(second);
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), randomImage(256, 3));
}

// The simulated chip is kept before the write is reported: a chip that cannot be kept is no
// "verified" write.
TEST(ChangeTest, ASimulatedChipThatCannotBeKeptIsNoWrite)
{
    CliRunner cli;
    const std::vector<uint8_t> held = randomImage(256, 4);
    CliRunner::writeBytes(cli.chipFile("24C02"), held);
    CliRunner::writeBytes(cli.path("new.bin"), randomImage(256, 5));
    std::filesystem::create_directory(cli.chipFile("24C02") + ".part");

    const CliResult result = cli.run({"--adapter", "simulator", "--device", "24C02", "write", "new.bin"});

    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_FALSE(contains(result.err, "verified")) << result.err;
    EXPECT_TRUE(contains(result.err, "kavlet-cli: the simulated 24C02 was changed but cannot be kept: ")) << result.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), held);
}

// A write that sends nothing (every page already held the image) leaves the simulated chip's
// file as it was: no "was changed" where nothing was, and no failure to keep what did not change.
TEST(ChangeTest, AWriteThatChangesNothingNeedsNoKeeping)
{
    CliRunner cli;
    const std::vector<uint8_t> held = randomImage(256, 4);
    CliRunner::writeBytes(cli.chipFile("24C02"), held);
    CliRunner::writeBytes(cli.path("same.bin"), held);
    std::filesystem::create_directory(cli.chipFile("24C02") + ".part");

    const CliResult result = cli.run({"--adapter", "simulator", "--device", "24C02", "write", "same.bin"});

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(contains(result.err, "was changed")) << result.err;
    EXPECT_TRUE(contains(result.err, "Wrote 0 of 32 pages (every page already held the image)")) << result.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), held);
}

// A file shorter than the chip leaves the rest FF, and the write says so, in either mode, as
// verify says what it expects there.
TEST(ChangeTest, AShortImageSaysTheRestWasSetToFF)
{
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(100, 8);
    CliRunner::writeBytes(cli.path("short.bin"), image);
    std::vector<uint8_t> expected = image;
    expected.resize(256, 0xFF);
    for (const char *mode : {"--all-pages", "--byte-mode"}) {
        SCOPED_TRACE(mode);
        CliRunner::writeBytes(cli.chipFile("24C02"), randomImage(256, 9));
        const CliResult result = cli.run({"--adapter", "simulator", "--device", "24C02", mode, "write", "short.bin"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(contains(result.err, "kavlet-cli: Note: 'short.bin' has 100 bytes; the rest of the 24C02 "
                                         "(156 bytes from 0064 on) was set to FF.\n"))
            << result.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), expected);
    }
}

// Bytes past the chip's end are refused before the chip is touched, as a HEX record past it is.
TEST(ChangeTest, AnImageLongerThanTheChipIsRefusedUntouched)
{
    CliRunner cli;
    const std::vector<uint8_t> held = randomImage(256, 6);
    CliRunner::writeBytes(cli.chipFile("24C02"), held);
    CliRunner::writeBytes(cli.path("long.bin"), randomImage(100000, 7));

    const CliResult result = cli.run({"--adapter", "simulator", "--device", "24C02", "write", "long.bin"});

    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_TRUE(contains(result.err, "kavlet-cli: 'long.bin' has 100000 bytes; the 24C02 holds 256: nothing was "
                                     "written"))
        << result.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), held);
    EXPECT_TRUE(backupsOf(cli).empty());
}
