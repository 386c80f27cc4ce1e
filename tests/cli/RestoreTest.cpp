#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <zlib.h>

namespace {

using CliTestData::randomImage;

std::string backupName(const std::string &chip, const std::string &stamp, const std::vector<uint8_t> &bytes)
{
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lX", ::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    return chip + "-" + stamp + "-" + crc + ".bin";
}

} // namespace

// The backup folder at its 64 MB bound: a 24C02's second backup, older than 256 backups of a
// 24CM02 (64 MB), is written back. The backup of what that write replaces pushes the folder
// past its bound, yet the file being written back stays, whatever goes to make room.
TEST(RestoreTest, TheBackupBeingWrittenBackIsNeverPruned)
{
    CliRunner cli;
    const std::string folder = cli.home() + "/data/kavlet/backups";
    std::filesystem::create_directories(folder);
    CliRunner::writeBytes(folder + "/" + backupName("24C02", "20250101-000000", randomImage(256, 31)), randomImage(256, 31));
    const std::vector<uint8_t> restored = randomImage(256, 32);
    const std::string restoredPath = folder + "/" + backupName("24C02", "20250101-000001", restored);
    CliRunner::writeBytes(restoredPath, restored);
    std::vector<uint8_t> large = randomImage(262144, 33);
    for (unsigned i = 0; i < 256; ++i) {
        large[0] = static_cast<uint8_t>(i);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "20250102-%02u%02u00", i / 60, i % 60);
        CliRunner::writeBytes(folder + "/" + backupName("24CM02", stamp, large), large);
    }
    CliRunner::writeBytes(cli.chipFile("24C02"), randomImage(256, 34));

    const CliResult result = cli.run({"--adapter", "simulator", "--device", "24C02", "write", restoredPath});

    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), restored);
    EXPECT_EQ(CliRunner::readBytes(restoredPath), restored) << "the file the run read was pruned";
    uint64_t total = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        total += entry.file_size();
    EXPECT_LE(total, 64u << 20) << "room was made all the same";
}
