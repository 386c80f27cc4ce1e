#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <zlib.h>

namespace {

using CliTestData::contains;

std::vector<uint8_t> pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 29 + seed);
    return bytes;
}

std::string crcOf(const std::vector<uint8_t> &bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", ::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    return text;
}

class BackupTest : public ::testing::Test {
protected:
    std::string folder() const { return cli.home() + "/data/kavlet/backups"; }
    std::vector<std::string> backups() const
    {
        return std::filesystem::exists(folder()) ? cli.filesIn(folder()) : std::vector<std::string>{};
    }

    CliRunner cli;
};

TEST_F(BackupTest, WriteKeepsWhatTheChipHeldAndItGoesBackWithAWrite)
{
    const std::vector<uint8_t> before = pattern(256, 1);
    const std::vector<uint8_t> image = pattern(256, 2);
    CliRunner::writeBytes(cli.chipFile("24C02"), before);
    CliRunner::writeBytes(cli.path("new.bin"), image);

    const CliResult written = cli.run({"--device", "24C02", "write", "new.bin"});
    ASSERT_EQ(written.status, 0) << written.err;
    ASSERT_EQ(backups().size(), 1u);
    const std::string name = backups()[0];
    EXPECT_TRUE(std::regex_match(name, std::regex("24C02-[0-9]{8}-[0-9]{6}-" + crcOf(before) + "\\.bin"))) << name;
    EXPECT_EQ(CliRunner::readBytes(folder() + "/" + name), before);
    EXPECT_TRUE(contains(written.err, "Backup of the 24C02 (256 bytes, CRC-32 " + crcOf(before) + ") in '" + folder()
                                          + "/" + name + "'."))
        << written.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), image);

    const CliResult listed = cli.run({"backups"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(contains(listed.err, "backups in " + folder())) << listed.err;
    const std::regex row(name + " +24C02 +[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} +256 +" + crcOf(before) + "\n");
    EXPECT_TRUE(std::regex_search(listed.out, row)) << listed.out;

    const CliResult restored = cli.run({"--device", "24C02", "write", folder() + "/" + name});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), before);
    ASSERT_EQ(backups().size(), 2u) << "the restore kept what it replaced";
    const CliResult again = cli.run({"backups"});
    EXPECT_LT(again.out.find(crcOf(image)), again.out.find(crcOf(before))) << "newest first: " << again.out;
}

TEST_F(BackupTest, EraseAndFillBackUpTooUnlessTold)
{
    CliRunner::writeBytes(cli.chipFile("SDA3526"), pattern(256, 3));
    ASSERT_EQ(cli.run({"--device", "SDA3526", "erase"}).status, 0);
    ASSERT_EQ(backups().size(), 1u);
    ASSERT_EQ(cli.run({"--device", "SDA3526", "fill", "00"}).status, 0);
    ASSERT_EQ(backups().size(), 2u);
    const CliResult skipped = cli.run({"--device", "SDA3526", "--no-backup", "erase"});
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_FALSE(contains(skipped.err, "Backup")) << skipped.err;
    EXPECT_EQ(backups().size(), 2u);
    EXPECT_EQ(cli.run({"--device", "SDA3526", "read", "a.bin"}).status, 0);
    EXPECT_EQ(cli.run({"--device", "SDA3526", "dump"}).status, 0);
    EXPECT_EQ(backups().size(), 2u) << "reading commands keep no backup";
}

// Root writes almost anywhere: a file where the folder belongs stops everyone.
TEST_F(BackupTest, NoBackupNoChange)
{
    const std::vector<uint8_t> before = pattern(256, 4);
    CliRunner::writeBytes(cli.chipFile("24C02"), before);
    CliRunner::writeBytes(cli.path("new.bin"), pattern(256, 5));
    std::filesystem::create_directories(cli.home() + "/data/kavlet");
    std::ofstream(folder()) << "in the way";

    for (const std::vector<std::string> &command : {std::vector<std::string>{"write", "new.bin"},
                                                    std::vector<std::string>{"erase"},
                                                    std::vector<std::string>{"fill", "00"}}) {
        std::vector<std::string> arguments = {"--device", "24C02"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        const CliResult result = cli.run(arguments);
        SCOPED_TRACE(command[0]);
        EXPECT_EQ(result.status, 3);
        EXPECT_TRUE(contains(result.err, "kavlet-cli: cannot keep a backup in '" + folder() + "': Not a directory; "
                                         "the chip was not touched (--no-backup goes on without a backup)\n"))
            << result.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), before);
    }
    const CliResult forced = cli.run({"--device", "24C02", "--no-backup", "write", "new.bin"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), pattern(256, 5));
}

// A write that changes nothing still says where the chip's contents are kept, but writes no
// second copy of them; the first contents stay however many writes follow.
TEST_F(BackupTest, WritesThatChangeNothingPileUpNoCopies)
{
    const std::vector<uint8_t> original = pattern(256, 6);
    const std::vector<uint8_t> image = pattern(256, 7);
    CliRunner::writeBytes(cli.chipFile("24C02"), original);
    CliRunner::writeBytes(cli.path("new.bin"), image);
    for (int run = 0; run < 4; ++run) {
        const CliResult written = cli.run({"--device", "24C02", "write", "new.bin"});
        ASSERT_EQ(written.status, 0) << written.err;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(written.err, found, std::regex("in '([^']+)'\\.\n"))) << written.err;
        EXPECT_EQ(CliRunner::readBytes(found[1]), run == 0 ? original : image) << "run " << run;
    }
    const std::vector<std::string> kept = backups();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(),
                            [&](const std::string &name) { return contains(name, crcOf(original)); }),
              1);

    const CliResult help = cli.run({"--help"});
    EXPECT_TRUE(contains(help.out, "The same contents are kept once, each chip type's oldest and newest backups\n"
                                   "always, and the others newest first while all of them fit in 64 MB.\n"))
        << help.out;
}

TEST_F(BackupTest, ABackupOfAnotherTypeOrChangedSinceIsRefused)
{
    CliRunner::writeBytes(cli.chipFile("24C02"), pattern(256, 8));
    ASSERT_EQ(cli.run({"--device", "24C02", "erase"}).status, 0);
    ASSERT_EQ(backups().size(), 1u);
    const std::string backup = folder() + "/" + backups()[0];
    const std::vector<uint8_t> chip16 = pattern(2048, 9);
    CliRunner::writeBytes(cli.chipFile("24C16"), chip16);

    const CliResult other = cli.run({"--device", "24C16", "write", backup});
    EXPECT_EQ(other.status, 3);
    EXPECT_TRUE(contains(other.err, "kavlet-cli: '" + backup + "' is a backup of a 24C02, not of a 24C16; nothing "
                                    "was written (to write it all the same, copy it to a name of your own)\n"))
        << other.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C16")), chip16);

    std::vector<uint8_t> changed = pattern(256, 8);
    changed[200] ^= 0x10;
    CliRunner::writeBytes(backup, changed);
    const CliResult edited = cli.run({"--device", "24C02", "write", backup});
    EXPECT_EQ(edited.status, 3);
    EXPECT_TRUE(contains(edited.err, "' was changed since it was made: it holds 256 bytes with CRC-32 " + crcOf(changed)
                                         + ", its name says " + crcOf(pattern(256, 8))))
        << edited.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), std::vector<uint8_t>(256, 0xFF));

    CliRunner::writeBytes(cli.path("mine.bin"), changed);
    EXPECT_EQ(cli.run({"--device", "24C02", "write", "mine.bin"}).status, 0) << "under a name of its own";
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), changed);
}

TEST_F(BackupTest, ListingNamesAFileItCannotReadAndListsTheRest)
{
    CliRunner::writeBytes(cli.chipFile("24C02"), pattern(256, 10));
    ASSERT_EQ(cli.run({"--device", "24C02", "erase"}).status, 0);
    const std::string huge = folder() + "/24C04-20260101-000000-00000000.bin";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, 65u << 20); // sparse: far more than any image, and costs no disk

    const CliResult listed = cli.run({"backups"});
    EXPECT_EQ(listed.status, 3);
    EXPECT_TRUE(contains(listed.out, crcOf(pattern(256, 10)))) << listed.out;
    EXPECT_TRUE(std::regex_search(listed.out, std::regex("24C04-20260101-000000-00000000\\.bin +24C04 .* unreadable\n")))
        << listed.out;
    EXPECT_TRUE(contains(listed.err, "kavlet-cli: cannot read '" + huge + "': it holds more than 64 MB")) << listed.err;
}

TEST_F(BackupTest, ListingWithNoneSaysWhere)
{
    const CliResult listed = cli.run({"backups"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, "kavlet-cli: no backups in " + folder() + "\n");
}

} // namespace
