#include "ImageFile.h"
#include "ImageFileError.h"
#include "ImageFormat.h"
#include "RecordsNamedRawError.h"

#include <gtest/gtest.h>

namespace {

struct NamedCase {
    const char *text;
    ImageFormat format;
};

TEST(ImageFormatTest, SuffixChoosesTheFormatAndAnythingElseIsRaw)
{
    const NamedCase cases[] = {
        {"image.hex", ImageFormat::IntelHex},    {"IMAGE.HEX", ImageFormat::IntelHex},
        {"a.ihx", ImageFormat::IntelHex},        {"a.IHex", ImageFormat::IntelHex},
        {"a.srec", ImageFormat::SRecord},        {"a.S19", ImageFormat::SRecord},
        {"a.s28", ImageFormat::SRecord},         {"a.s37", ImageFormat::SRecord},
        {"a.Mot", ImageFormat::SRecord},         {"/home/u/dump.bin", ImageFormat::Raw},
        {"notes.txt", ImageFormat::Raw},         {"image", ImageFormat::Raw},
        {"image.", ImageFormat::Raw},            {"image.hexx", ImageFormat::Raw},
        {"image.hex.bin", ImageFormat::Raw},     {"old.hex/image", ImageFormat::Raw},
        {"", ImageFormat::Raw},                  {"dir.bin/image.s19", ImageFormat::SRecord},
    };
    for (const NamedCase &c : cases)
        EXPECT_EQ(imageFormatForFile(c.text), c.format) << c.text;
}

// What comes in through "-" has no suffix: its text says whether it is records. A file named
// raw whose text is plainly records is neither taken as raw nor read as records unasked.
TEST(ImageFormatTest, RecordsAreKnownByTheirTextWhereNoNameSays)
{
    const auto bytes = [](const std::string &text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    const std::string hex = "\n  :10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\n";
    const std::string srec = "\xEF\xBB\xBFS00600004844521B\nS9030000FC\n";
    const struct {
        std::string text;
        std::optional<ImageFormat> records;
    } cases[] = {
        {hex, ImageFormat::IntelHex},
        {":00000001FF", ImageFormat::IntelHex},
        {srec, ImageFormat::SRecord},
        {"s9030000fc\n", ImageFormat::SRecord},
        {"", std::nullopt},
        {std::string("\x00\x01:00000001FF", 13), std::nullopt},
        {":0000001FF\n", std::nullopt},          // too short for a record
        {":00000001FG\n", std::nullopt},         // not all hex digits
        {"Serial number 12\n", std::nullopt},
        {"S9030000FC is the end\n", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(recordFormatOf(bytes(c.text)), c.records) << c.text;
        EXPECT_EQ(ImageFile::formatOfInput("-", std::nullopt, bytes(c.text)), c.records.value_or(ImageFormat::Raw))
            << c.text;
    }
    EXPECT_EQ(ImageFile::formatOfInput("-", ImageFormat::Raw, bytes(hex)), ImageFormat::Raw);
    EXPECT_EQ(ImageFile::formatOfInput("a.bin", ImageFormat::Raw, bytes(hex)), ImageFormat::Raw);
    EXPECT_EQ(ImageFile::formatOfInput("a.s19", std::nullopt, bytes(hex)), ImageFormat::SRecord);
    EXPECT_EQ(ImageFile::formatOfInput("a.bin", std::nullopt, bytes("S9 stands for the end\n")), ImageFormat::Raw);
    try {
        ImageFile::formatOfInput("dump.bin", std::nullopt, bytes(srec));
        ADD_FAILURE() << "S-records named raw were taken";
    } catch (const RecordsNamedRawError &error) {
        EXPECT_EQ(error.records(), ImageFormat::SRecord);
        EXPECT_STREQ(error.what(), "'dump.bin' is named as a raw image but holds S-records: nothing was read (a name "
                                   "ending in .srec reads the records)");
    }
}

TEST(ImageFormatTest, NamesForTheFormatOption)
{
    const NamedCase cases[] = {
        {"raw", ImageFormat::Raw},       {"bin", ImageFormat::Raw},     {"ihex", ImageFormat::IntelHex},
        {"hex", ImageFormat::IntelHex},  {"srec", ImageFormat::SRecord}, {"s19", ImageFormat::SRecord},
        {"IHEX", ImageFormat::IntelHex},
    };
    for (const NamedCase &c : cases)
        EXPECT_EQ(imageFormatNamed(c.text), c.format) << c.text;
    for (ImageFormat format : {ImageFormat::Raw, ImageFormat::IntelHex, ImageFormat::SRecord})
        EXPECT_EQ(imageFormatNamed(imageFormatName(format)), format);
    EXPECT_EQ(imageFormatName(ImageFormat::IntelHex), "ihex");
}

TEST(ImageFormatTest, UnknownNameListsTheChoices)
{
    for (const char *name : {"elf", "", "intel"}) {
        try {
            imageFormatNamed(name);
            ADD_FAILURE() << name << " was taken";
        } catch (const ImageFileError &error) {
            EXPECT_EQ(error.what(), "Unknown file format \"" + std::string(name)
                                        + "\"; choose one of raw, bin, ihex, hex, srec, s19");
        }
    }
}

} // namespace
