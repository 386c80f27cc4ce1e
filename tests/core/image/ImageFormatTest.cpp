#include "ImageFileError.h"
#include "ImageFormat.h"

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
