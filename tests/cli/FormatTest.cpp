#include "CliRunner.h"

#include "../core/SrecCat.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>
#include <zlib.h>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

std::string crcOf(const std::vector<uint8_t> &bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", ::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
    return text;
}

std::vector<uint8_t> textBytes(const std::string &text)
{
    return {text.begin(), text.end()};
}

// read x.hex, then write x.hex: the chip holds what it held, and srec_cat reads the same bytes.
TEST(FormatTest, IntelHexReadWritesBackAndSrecCatAgrees)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(2048, 11);
    CliRunner::writeBytes(cli.chipFile("24C16"), chip);
    const std::vector<std::string> on = {"--adapter", "simulator:ch341", "--device", "24C16"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), on.begin(), on.end());
        return cli.run(more);
    };

    const CliResult read = with({"read", "x.hex"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(contains(read.err, "Read 2048 bytes of the 24C16 into 'x.hex' (CRC-32 " + crcOf(chip) + "), the same twice.\n"))
        << read.err;
    const std::string text = CliRunner::readText(cli.path("x.hex"));
    EXPECT_EQ(text.substr(0, 1), ":");
    EXPECT_EQ(text.substr(text.size() - 12), ":00000001FF\n");

    ASSERT_EQ(with({"--no-backup", "erase"}).status, 0);
    const CliResult written = with({"write", "x.hex"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C16")), chip);
    const CliResult verified = with({"verify", "x.hex"});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_TRUE(contains(verified.err, "Verify OK: the 24C16 holds 'x.hex' (2048 bytes, CRC-32 " + crcOf(chip) + ")."))
        << verified.err;

    if (!SrecCat::installed())
        GTEST_SKIP() << "srec_cat is not installed (Debian package srecord): x.hex was not read by another program";
    SrecCat::run({cli.path("x.hex"), "-intel", "-o", cli.path("y.bin"), "-binary"});
    EXPECT_EQ(CliRunner::readBytes(cli.path("y.bin")), chip);
}

TEST(FormatTest, FormatOptionOverridesTheSuffix)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(256, 12);
    CliRunner::writeBytes(cli.chipFile("24C02"), chip);

    ASSERT_EQ(cli.run({"--device", "24C02", "--format", "srec", "read", "chip.txt"}).status, 0);
    EXPECT_EQ(CliRunner::readText(cli.path("chip.txt")).substr(0, 1), "S");
    EXPECT_EQ(cli.run({"--device", "24C02", "--format", "srec", "verify", "chip.txt"}).status, 0);
    const CliResult named = cli.run({"--device", "24C02", "verify", "chip.txt"});
    EXPECT_EQ(named.status, 2) << "records named raw are neither: " << named.err;
    EXPECT_TRUE(contains(named.err, "'chip.txt' is named as a raw image but holds S-records")) << named.err;
    const CliResult text = cli.run({"--device", "24C02", "--format", "raw", "verify", "chip.txt"});
    EXPECT_EQ(text.status, 2) << "raw, the text is longer than the chip: " << text.err;
    EXPECT_TRUE(contains(text.err, "the 24C02 holds 256: nothing was compared")) << text.err;

    const CliResult hexOut = cli.runPiped({"--device", "24C02", "--quiet", "--format", "ihex", "read", "-"}, {});
    ASSERT_EQ(hexOut.status, 0) << hexOut.err;
    EXPECT_EQ(hexOut.out.substr(0, 1), ":");
    const CliResult hexIn = cli.runPiped({"--device", "24C02", "--format", "ihex", "verify", "-"}, textBytes(hexOut.out));
    EXPECT_EQ(hexIn.status, 0) << hexIn.err;

    CliRunner::writeBytes(cli.path("raw.hex"), chip);
    EXPECT_EQ(cli.run({"--device", "24C02", "--format", "raw", "verify", "raw.hex"}).status, 0);

    const CliResult unknown = cli.run({"--device", "24C02", "--format", "elf", "read", "a.elf"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(contains(unknown.err, "Unknown file format \"elf\"")) << unknown.err;
}

// Input is never taken for what it is not: records through "-" are read as records (a stream
// has no suffix), records named raw are refused unless --format says which they are, a record
// without data past the chip and a DOS Ctrl-Z after the end are nothing at all.
TEST(FormatTest, RecordsAreTakenAsRecordsWhateverTheyComeThrough)
{
    CliRunner cli;
    const std::vector<uint8_t> image = randomImage(256, 14);
    CliRunner::writeBytes(cli.chipFile("24C02"), image);
    const std::vector<std::string> on = {"--adapter", "simulator", "--device", "24C02"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), on.begin(), on.end());
        return more;
    };
    ASSERT_EQ(cli.run(with({"read", "chip.hex"})).status, 0);
    ASSERT_EQ(cli.run(with({"read", "chip.s19"})).status, 0);
    const std::string hex = CliRunner::readText(cli.path("chip.hex"));
    const std::string srec = CliRunner::readText(cli.path("chip.s19"));

    for (const std::string &records : {hex, srec}) {
        SCOPED_TRACE(records.substr(0, 1));
        CliRunner::writeBytes(cli.chipFile("24C02"), std::vector<uint8_t>(256, 0xFF));
        const CliResult piped = cli.runPiped(with({"write", "-"}), textBytes(records));
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), image);
        EXPECT_EQ(cli.runPiped(with({"verify", "-"}), textBytes(records)).status, 0);

        CliRunner::writeBytes(cli.path("records.bin"), textBytes(records));
        const CliResult named = cli.run(with({"write", "records.bin"}));
        EXPECT_EQ(named.status, 2) << named.err;
        EXPECT_TRUE(contains(named.err, "'records.bin' is named as a raw image but holds ")) << named.err;
        EXPECT_TRUE(contains(named.err, "--format raw takes the text itself as the image")) << named.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), image);
    }
    // Raw bytes through "-" stay raw; asked for, records text is written as it is.
    CliRunner::writeBytes(cli.chipFile("24C02"), std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(cli.runPiped(with({"write", "-"}), image).status, 0);
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), image);
    const std::vector<uint8_t> text = textBytes(":00000001FF\n");
    CliRunner::writeBytes(cli.path("text.bin"), text);
    ASSERT_EQ(cli.run(with({"--format", "raw", "write", "text.bin"})).status, 0);
    std::vector<uint8_t> written = text;
    written.resize(256, 0xFF);
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), written);

    // No data at 7FF0 (far past a 24C02) and a Ctrl-Z after the end record.
    const std::string tail = hex.substr(0, hex.size() - 12) + ":007FF00091\n:00000001FF\r\n\x1A";
    CliRunner::writeBytes(cli.path("dos.hex"), textBytes(tail));
    const CliResult dos = cli.run(with({"write", "dos.hex"}));
    EXPECT_EQ(dos.status, 0) << dos.err;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), image);
}

// .s37 holds S3 records with an S7 end, .s28 S2 with S8; srec_cat reads both back to the chip.
TEST(FormatTest, SRecordSuffixesNameTheRecordsWritten)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(2048, 15);
    CliRunner::writeBytes(cli.chipFile("24C16"), chip);
    for (const auto &[name, data, end] : {std::tuple<const char *, const char *, const char *>{"x.s37", "S3", "S7"},
                                          {"x.s28", "S2", "S8"}, {"x.s19", "S1", "S9"}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(cli.run({"--device", "24C16", "read", name}).status, 0);
        const std::string text = CliRunner::readText(cli.path(name));
        EXPECT_EQ(text.substr(text.find('\n') + 1, 2), data);
        EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1, 2), end);
        EXPECT_EQ(cli.run({"--device", "24C16", "verify", name}).status, 0);
        if (!SrecCat::installed())
            continue;
        SrecCat::run({cli.path(name), "-motorola", "-o", cli.path("y.bin"), "-binary"});
        EXPECT_EQ(CliRunner::readBytes(cli.path("y.bin")), chip);
    }
}

// A setting given twice in [Adapter] is an error naming the line, not the last one quietly.
TEST(FormatTest, ASettingGivenTwiceIsNamed)
{
    CliRunner cli;
    const std::string settings = CliRunner::readText(cli.settingsFile());
    CliRunner::writeBytes(cli.settingsFile(), textBytes(settings + "\n[Adapter]\nKind=ch341\n"));
    const CliResult result = cli.run({"--device", "24C02", "dump"});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_TRUE(contains(result.err, "a second [Adapter] section (the first is on line")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile("24C02")));
}

// A bad record is a file error naming the line, found before the chip or a backup is touched.
TEST(FormatTest, BadRecordsStopBeforeTheChip)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(256, 13);
    CliRunner::writeBytes(cli.chipFile("24C02"), chip);
    const struct {
        const char *file;
        const char *text;
        const char *message;
        int status; // 2: a sound file that does not fit the chip, as a long raw image; 3: a broken one
    } cases[] = {
        {"past.hex", ":0100FF0011EF\n:01010000AA54\n:00000001FF\n", "past.hex: line 2", 2},
        {"sum.hex", ":0100000011EF\n:00000001FF\n", "sum.hex: line 1: bad checksum", 3},
        {"past.srec", "S1040100AA50\nS9030000FC\n", "past.srec: line 1", 2},
        {"cut.srec", "S107001001020304DE\n", "cut.srec: no end record (S7, S8 or S9) and no count record", 3},
        {"joined.srec", "S107001001020304DE\nS9030000FC\nS1050012AABB83\nS9030000FC\n",
         "joined.srec: line 3: more records after the end record", 3},
        {"twice.srec", "S107001001020304DE\nS1050012AABB83\nS9030000FC\n",
         "twice.srec: line 2: address 0012 is given AA here and 03", 3},
        {"joined.hex", ":0100000011EE\n:00000001FF\n:01000000AA55\n:00000001FF\n",
         "joined.hex: line 3: more records after the end-of-file record on line 2", 3},
    };
    for (const auto &bad : cases) {
        SCOPED_TRACE(bad.file);
        CliRunner::writeBytes(cli.path(bad.file), textBytes(bad.text));
        for (const char *command : {"write", "verify"}) {
            const CliResult result = cli.run({"--device", "24C02", command, bad.file});
            EXPECT_EQ(result.status, bad.status);
            EXPECT_TRUE(contains(result.err, bad.message)) << result.err;
        }
    }
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C02")), chip);
    EXPECT_FALSE(std::filesystem::exists(cli.home() + "/data/kavlet/backups"));
}

} // namespace
