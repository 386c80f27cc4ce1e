#include "BackupStore.h"

#include "IoError.h"
#include "TempFolder.h"
#include "../Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// 2026-12-16 14:15:02 UTC
constexpr std::time_t kNoon = 1797430502;

std::vector<uint8_t> bytesOf(std::size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed);
    return bytes;
}

std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t zlibCrcValue(const std::vector<uint8_t> &bytes)
{
    return static_cast<uint32_t>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

std::string zlibCrc(const std::vector<uint8_t> &bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", zlibCrcValue(bytes));
    return text;
}

class BackupStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    std::vector<std::string> names(const BackupStore &store) const
    {
        std::vector<std::string> found;
        for (const BackupEntry &entry : store.list())
            found.push_back(entry.fileName);
        return found;
    }

    TempFolder temp;
    std::string folder = temp.file("data/kavlet/backups");
};

TEST_F(BackupStoreTest, SavesWholeUnderChipTimeAndCrcAndListsIt)
{
    const BackupStore store(folder);
    const std::vector<uint8_t> bytes = bytesOf(2048, 1);
    const std::string path = store.save("24C16", bytes, kNoon);

    const std::string name = "24C16-20261216-141502-" + zlibCrc(bytes) + ".bin";
    EXPECT_EQ(path, folder + "/" + name);
    EXPECT_EQ(fileBytes(path), bytes);
    EXPECT_EQ(fs::directory_iterator(folder)->path().filename(), name) << "nothing else is left there";

    const std::vector<BackupEntry> entries = store.list();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, path);
    EXPECT_EQ(entries[0].chipName, "24C16");
    EXPECT_EQ(entries[0].time, "2026-12-16 14:15:02");
    EXPECT_EQ(entries[0].size, 2048u);
    EXPECT_EQ(entries[0].crc, entries[0].namedCrc);
}

TEST_F(BackupStoreTest, ListsNewestFirstAndLeavesOtherFilesAlone)
{
    const BackupStore store(folder);
    store.save("24C02", bytesOf(256, 1), kNoon);
    store.save("24CM01", bytesOf(300, 2), kNoon + 86400);
    store.save("SDA3526", bytesOf(256, 3), kNoon - 1);
    std::ofstream(folder + "/notes.txt") << "mine";
    std::ofstream(folder + "/24C02-today.bin") << "mine too";

    EXPECT_EQ(names(store), (std::vector<std::string>{"24CM01-20261217-141502-" + zlibCrc(bytesOf(300, 2)) + ".bin",
                                                      "24C02-20261216-141502-" + zlibCrc(bytesOf(256, 1)) + ".bin",
                                                      "SDA3526-20261216-141501-" + zlibCrc(bytesOf(256, 3)) + ".bin"}));
    store.save("24C02", bytesOf(2048, 4), kNoon + 2 * 86400);
    EXPECT_TRUE(fs::exists(folder + "/notes.txt"));
    EXPECT_TRUE(fs::exists(folder + "/24C02-today.bin"));
}

TEST_F(BackupStoreTest, KeepsTheNewestWithinTheBoundAndAlwaysTheNewOne)
{
    const BackupStore store(folder, 1000);
    const std::string first = store.save("24C04", bytesOf(400, 1), kNoon);
    store.save("24C04", bytesOf(400, 2), kNoon + 1);
    const std::string third = store.save("24C04", bytesOf(400, 3), kNoon + 2);
    ASSERT_EQ(store.list().size(), 2u) << "the one between went";
    EXPECT_EQ(store.list()[0].path, third);
    EXPECT_EQ(store.list()[1].path, first) << "the type's oldest stays";
    EXPECT_EQ(fileBytes(first), bytesOf(400, 1));

    const std::string large = store.save("24C16", bytesOf(2048, 4), kNoon + 3);
    ASSERT_EQ(store.list().size(), 3u) << "each type's oldest and newest stay, over the bound too";
    EXPECT_EQ(store.list()[0].path, large);

    // Past the first that does not fit, smaller older ones go too: only the newest stay.
    store.save("24C02", bytesOf(256, 5), kNoon + 4);
    store.save("24C02", bytesOf(256, 6), kNoon + 5);
    store.save("24C02", bytesOf(256, 7), kNoon + 6);
    EXPECT_EQ(names(store).size(), 5u) << "the 24C02 between its oldest and newest went";
}

// 260 writes that change nothing once pruned the chip's only backup of what it first held and
// kept 256 copies of one image.
TEST_F(BackupStoreTest, TheSameContentsAreKeptOnceAndTheFirstContentsAlways)
{
    const BackupStore store(folder, 4 * 2048);
    const std::string original = store.save("24C16", bytesOf(2048, 1), kNoon);
    std::string again;
    for (int i = 1; i <= 300; ++i)
        again = store.save("24C16", bytesOf(2048, 2), kNoon + i);
    ASSERT_EQ(store.list().size(), 2u) << "one file for the contents written 300 times";
    EXPECT_EQ(store.list()[0].path, again);
    EXPECT_EQ(store.list()[0].time, "2026-12-16 14:20:02") << "the copy kept counts as the newest";
    EXPECT_EQ(fileBytes(again), bytesOf(2048, 2));
    EXPECT_EQ(store.list()[1].path, original);

    // Other contents push past the bound: the first contents stay, the ones between go.
    for (uint8_t seed = 3; seed < 9; ++seed)
        store.save("24C16", bytesOf(2048, seed), kNoon + 400 + seed);
    const std::vector<BackupEntry> kept = store.list();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept.back().path, original);
    EXPECT_EQ(fileBytes(original), bytesOf(2048, 1));
    EXPECT_EQ(fileBytes(kept.front().path), bytesOf(2048, 8));

    // Putting the first contents back on the chip and changing it again: still one file for them,
    // still under their first time.
    EXPECT_EQ(store.save("24C16", bytesOf(2048, 1), kNoon + 500), original);
    EXPECT_EQ(store.list().size(), 4u);
}

TEST_F(BackupStoreTest, SameBytesOfAnotherTypeOrAChangedFileAreNotTheSameBackup)
{
    const BackupStore store(folder);
    const std::string first = store.save("24C02", bytesOf(256, 1), kNoon);
    const std::string other = store.save("SDA3526", bytesOf(256, 1), kNoon + 1);
    EXPECT_NE(first, other);
    std::vector<uint8_t> changed = bytesOf(256, 1);
    changed[3] ^= 1;
    std::ofstream(first, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(changed.data()), static_cast<std::streamsize>(changed.size()));
    const std::string fresh = store.save("24C02", bytesOf(256, 1), kNoon + 2);
    EXPECT_NE(fresh, first) << "a file that no longer holds the bytes is no backup of them";
    EXPECT_EQ(fileBytes(fresh), bytesOf(256, 1));
    EXPECT_EQ(store.list().size(), 3u);
}

// Restoring a backup at the bound: the file being written back is never the one pruned,
// reached by its own path or by another name for it.
TEST_F(BackupStoreTest, NeverPrunesTheFileTheRunReads)
{
    const BackupStore store(folder, 1000);
    store.save("24C04", bytesOf(400, 1), kNoon);
    const std::string between = store.save("24C04", bytesOf(400, 2), kNoon + 1);
    const std::string link = temp.file("restore.bin");
    fs::create_symlink(between, link);

    store.save("24C04", bytesOf(400, 3), kNoon + 2, {link});
    store.save("24C04", bytesOf(400, 4), kNoon + 3, {link});

    EXPECT_TRUE(fs::exists(between)) << "the backup being restored was pruned";
    EXPECT_EQ(fileBytes(between), bytesOf(400, 2));
    EXPECT_EQ(store.list().size(), 3u) << "the oldest, the newest and the one in use stay";

    // Restoring it onto a chip that holds it already: the file stays where the run reads it.
    EXPECT_EQ(store.save("24C04", bytesOf(400, 2), kNoon + 4, {link}), between);
    EXPECT_TRUE(fs::exists(link));
}

TEST_F(BackupStoreTest, ShowsAFileChangedSinceItWasMade)
{
    const BackupStore store(folder);
    const std::string path = store.save("24C02", bytesOf(256, 1), kNoon);
    std::vector<uint8_t> changed = bytesOf(256, 1);
    changed[17] ^= 0x40;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(changed.data()), static_cast<std::streamsize>(changed.size()));
    const BackupEntry entry = store.list().at(0);
    EXPECT_EQ(entry.namedCrc, zlibCrcValue(bytesOf(256, 1)));
    EXPECT_EQ(entry.crc, zlibCrcValue(changed));
}

TEST_F(BackupStoreTest, AFileThatCannotBeReadIsNamedAndTheOthersListed)
{
    const BackupStore store(folder);
    store.save("24C02", bytesOf(256, 1), kNoon);
    const std::string locked = store.save("24C04", bytesOf(512, 2), kNoon + 1);
    store.save("24C08", bytesOf(1024, 3), kNoon + 2);
    fs::permissions(locked, fs::perms::none);
    Unprivileged::openToOthers(temp.file(""));
    Unprivileged::openToOthers(temp.file("data"));
    Unprivileged::openToOthers(temp.file("data/kavlet"));
    Unprivileged::openToOthers(folder);

    const std::string listed = Unprivileged::run([&] {
        std::string text;
        for (const BackupEntry &entry : BackupStore(folder).list())
            text += entry.fileName.substr(0, 5) + (entry.problem.empty() ? " read" : " " + entry.problem) + "\n";
        return text;
    });
    EXPECT_EQ(listed, "24C08 read\n24C04 cannot read '" + locked + "': File access denied\n24C02 read\n");
}

TEST_F(BackupStoreTest, ABackupOfAnotherTypeOrChangedSinceIsNoImageForTheChip)
{
    const std::vector<uint8_t> bytes = bytesOf(256, 1);
    const std::string name = "24C02-20261216-141502-" + zlibCrc(bytes) + ".bin";
    EXPECT_EQ(BackupStore::restoreProblem("/x/" + name, bytes, "24C02"), "");
    EXPECT_EQ(BackupStore::restoreProblem("mine.bin", bytes, "24C16"), "") << "not named as a backup";
    EXPECT_EQ(BackupStore::restoreProblem("/x/" + name, bytes, "24C16"),
              "'/x/" + name + "' is a backup of a 24C02, not of a 24C16; nothing was written (to write it all the "
              "same, copy it to a name of your own)");
    std::vector<uint8_t> changed = bytes;
    changed.push_back(0);
    EXPECT_EQ(BackupStore::restoreProblem(name, changed, "24C02"),
              "'" + name + "' was changed since it was made: it holds 257 bytes with CRC-32 " + zlibCrc(changed)
                  + ", its name says " + zlibCrc(bytes) + ", so it is not what the 24C02 held; nothing was written "
                  "(to write it all the same, copy it to a name of your own)");
}

// Root may write anywhere: a file where the folder should be stops everyone.
// A flash the chip table does not know is named by its JEDEC ID: its backup's file name is
// made plain (it once held spaces and parentheses no --device takes), and a backup named the
// old way is still that chip's.
TEST_F(BackupStoreTest, AChipNameIsMadePlainAndTheOldNamesStillCount)
{
    const std::string chip = "SPI flash EF 40 16 (Winbond)";
    const BackupStore store(folder);
    const std::vector<uint8_t> bytes = bytesOf(64, 5);
    const std::string path = store.save(chip, bytes, kNoon);
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(name, "SPI-flash-EF-40-16-Winbond-20261216-141502-" + zlibCrc(bytes) + ".bin");
    EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._"),
              std::string::npos)
        << name;
    EXPECT_EQ(BackupStore::restoreProblem(path, bytes, chip), "");
    const std::string old = folder + "/" + chip + "-20250101-000000-" + zlibCrc(bytes) + ".bin";
    EXPECT_EQ(BackupStore::restoreProblem(old, bytes, chip), "");
    // The same bytes again: the old-named backup is that chip's, kept once.
    {
        std::ofstream(old, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    fs::remove(path);
    EXPECT_EQ(store.save(chip, bytes, kNoon + 60), old);
    EXPECT_NE(BackupStore::restoreProblem(path, bytes, "SPI flash EF 40 17 (Winbond)"), "");
}

TEST_F(BackupStoreTest, AFolderThatCannotBeMadeIsAnErrorBeforeAnything)
{
    fs::create_directories(temp.file("data/kavlet"));
    std::ofstream(folder) << "in the way";
    const BackupStore store(folder);
    try {
        store.prepare();
        FAIL() << "prepared a folder that is a file";
    } catch (const IoError &error) {
        EXPECT_NE(std::string(error.what()).find("cannot keep a backup in '" + folder + "': Not a directory"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_THROW(store.save("24C02", bytesOf(256, 1), kNoon), IoError);
    EXPECT_THROW(BackupStore(folder + "/below").prepare(), IoError);
    EXPECT_TRUE(store.list().empty());
}

} // namespace
