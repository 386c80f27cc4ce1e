#include "ByteFile.h"
#include "FileOps.h"
#include "IoError.h"
#include "TempFolder.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using TestFiles::contents;
using TestFiles::writeFile;
using TestFiles::errorOf;

// Runs the test inside a temporary current directory, as the working file's bare name needs.
class ByteFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    TempFolder folder_;
    std::filesystem::path previous_;
};

TEST_F(ByteFileTest, CreateWritesReadsAndTruncatesAgain)
{
    ByteFile file;
    file.bind("Tempor.tmp");
    file.openCreate();
    EXPECT_TRUE(file.eof());
    for (uint8_t value : {0x00, 0x7F, 0xFF})
        file.writeByte(value);
    EXPECT_EQ(file.position(), 3u);
    EXPECT_TRUE(file.eof());

    file.seek(1);
    EXPECT_FALSE(file.eof());
    EXPECT_EQ(file.readByte(), 0x7F);
    EXPECT_EQ(file.readByte(), 0xFF);
    EXPECT_TRUE(file.eof());
    EXPECT_EQ(contents(folder_.file("Tempor.tmp")), (std::vector<uint8_t>{0x00, 0x7F, 0xFF}));

    file.openCreate();
    EXPECT_EQ(file.length(), 0u);
    EXPECT_EQ(file.position(), 0u);
}

TEST_F(ByteFileTest, ReopenKeepsContentsAndStartsAtZero)
{
    writeFile(folder_.file("image.bin"), {1, 2, 3});
    ByteFile file;
    file.bind("image.bin");
    file.openReopen();
    file.seek(2);
    file.openReopen();
    EXPECT_EQ(file.position(), 0u);
    EXPECT_EQ(file.readToEnd(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(file.eof());
    file.seek(1);
    file.writeByte(9); // overwrite in place, no truncation
    EXPECT_EQ(contents(folder_.file("image.bin")), (std::vector<uint8_t>{1, 9, 3}));
}

TEST_F(ByteFileTest, WritingPastTheEndFillsTheGapWithZero)
{
    ByteFile file;
    file.bind("Tempor.tmp");
    file.openCreate();
    file.writeByte(0xAA);
    file.seek(4);
    file.writeBytes({0x41, 0x42});
    EXPECT_EQ(file.position(), 6u);
    EXPECT_EQ(contents(folder_.file("Tempor.tmp")),
              (std::vector<uint8_t>{0xAA, 0, 0, 0, 0x41, 0x42}));
}

TEST_F(ByteFileTest, BareNameFollowsTheCurrentDirectoryAtEachOpen)
{
    ByteFile file;
    file.bind("Tempor.tmp");
    file.openCreate();
    file.writeByte(1);
    std::filesystem::create_directory("other");
    std::filesystem::current_path("other");
    EXPECT_EQ(errorOf([&] { file.openReopen(); }), "File not found");
    EXPECT_FALSE(file.isOpen());
    file.openCreate();
    EXPECT_TRUE(std::filesystem::exists(folder_.file("other/Tempor.tmp")));
    EXPECT_EQ(contents(folder_.file("Tempor.tmp")), std::vector<uint8_t>{1});
}

TEST_F(ByteFileTest, FailuresCarryThePlainWords)
{
    writeFile(folder_.file("plain"), {});
    ByteFile closed;
    closed.bind("Tempor.tmp");
    ByteFile atEnd;
    atEnd.bind("Tempor.tmp");
    atEnd.openCreate();

    const struct {
        const char *what;
        std::function<void()> action;
        std::string message;
    } cases[] = {
        {"reopen of a missing file", [] { ByteFile f; f.bind("missing.bin"); f.openReopen(); },
         "File not found"},
        {"create in a folder nobody may write", [] { ByteFile f; f.bind("/sys/kavlet.tmp"); f.openCreate(); },
         "File access denied"},
        {"a full disk", [] { ByteFile f; f.bind("/dev/full"); f.openReopen(); f.writeByte(0); },
         "Disk full"},
        {"a regular file used as a folder", [] { ByteFile f; f.bind("plain/Tempor.tmp"); f.openCreate(); },
         "Not a directory"},
        {"close when closed", [&] { closed.close(); }, "File not open"},
        {"seek when closed", [&] { closed.seek(0); }, "File not open"},
        {"eof when closed", [&] { closed.eof(); }, "File not open"},
        {"read when closed", [&] { closed.readByte(); }, "File not open"},
        {"write when closed", [&] { closed.writeByte(0); }, "File not open"},
        {"read at the end", [&] { atEnd.readByte(); }, "Read beyond end of file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(errorOf(c.action), c.message) << c.what;
}

TEST_F(ByteFileTest, CloseThenAnyAccessFails)
{
    ByteFile file;
    file.bind("Tempor.tmp");
    file.openCreate();
    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(errorOf([&] { file.close(); }), "File not open");
}

TEST_F(ByteFileTest, SameFile)
{
    writeFile("a.bin", {1});
    std::filesystem::create_directory("sub");
    EXPECT_TRUE(FileOps::sameFile("a.bin", "sub/../a.bin"));
    EXPECT_TRUE(FileOps::sameFile("a.bin", folder_.file("a.bin")));
    EXPECT_FALSE(FileOps::sameFile("a.bin", "missing.bin"));
}

} // namespace
