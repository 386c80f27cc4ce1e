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

// A backup goes back by any name that reaches its chip: one made with --device spi-flash is
// named after the part the JEDEC ID gives, and was once refused for spi-flash. A backup of
// another part is still refused, by every name.
TEST(RestoreTest, ABackupGoesBackByAnyNameThatReachesItsChip)
{
    CliRunner cli;
    const std::vector<uint8_t> held = randomImage(4u << 20, 41);
    CliRunner::writeBytes(cli.chipFile("W25Q32"), held);
    CliRunner::writeBytes(cli.path("other.bin"), randomImage(4096, 42));
    const CliResult first =
        cli.run({"--adapter", "simulator:ch341", "--device", "spi-flash", "--quiet", "write", "other.bin"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string folder = cli.home() + "/data/kavlet/backups";
    const std::vector<std::string> made = cli.filesIn(folder);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].rfind("W25Q32-", 0), 0u) << made[0];
    const std::string backup = folder + "/" + made[0];

    for (const char *name : {"spi-flash", "W25Q32"}) {
        const CliResult back = cli.run({"--adapter", "simulator:ch341", "--device", name, "--quiet", "write", backup});
        EXPECT_EQ(back.status, 0) << name << ": " << back.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("W25Q32")), held) << name;
    }
    const std::vector<uint8_t> small = randomImage(256u << 10, 43);
    const std::string m25p20 = folder + "/" + backupName("M25P20", "20250101-000000", small);
    CliRunner::writeBytes(m25p20, small);
    const CliResult refused = cli.run({"--adapter", "simulator:ch341", "--device", "spi-flash", "write", m25p20});
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_NE(refused.err.find("is a backup of a M25P20, not of a W25Q32"), std::string::npos) << refused.err;
}
