#include "InputFile.h"
#include "IoError.h"
#include "OutputFile.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "WorkFileLocation.h"
#include "../Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TestFiles::contents;
using TestFiles::writeFile;
using TestFiles::errorOf;

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class FileIoTest : public ::testing::Test {
protected:
    void SetUp() override { fs::current_path(folder_.path()); }
    void TearDown() override { fs::current_path(previous_); }

    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path previous_ = fs::current_path();
    TempFolder folder_;
};

} // namespace

TEST_F(FileIoTest, ARegularTargetIsReplacedOnlyAtCommit)
{
    writeFile("image.bin", {1, 2, 3});
    ::chmod("image.bin", 0640);
    {
        OutputFile out("image.bin");
        out.write(std::vector<uint8_t>{9}.data(), 1);
        EXPECT_EQ(contents("image.bin"), (std::vector<uint8_t>{1, 2, 3})) << "not before the commit";
    }
    EXPECT_EQ(contents("image.bin"), (std::vector<uint8_t>{1, 2, 3})) << "dropped without commit";
    EXPECT_EQ(files(), std::vector<std::string>{"image.bin"}) << "no temporary left behind";

    fs::create_symlink("image.bin", "link.bin");
    OutputFile("link.bin").commit({7, 8});
    EXPECT_EQ(contents("image.bin"), (std::vector<uint8_t>{7, 8}));
    EXPECT_TRUE(fs::is_symlink("link.bin")) << "the link stays, the file it leads to is replaced";
    struct stat info {};
    ::stat("image.bin", &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
}

TEST_F(FileIoTest, PipesAndDevicesAreWrittenDirectlyAndNeverReplaced)
{
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] { received = InputFile::readAll("pipe"); });
    OutputFile("pipe").commit({4, 5, 6});
    reader.join();
    EXPECT_EQ(received, (std::vector<uint8_t>{4, 5, 6})) << "a pipe's bytes are read to its end";
    EXPECT_TRUE(fs::is_fifo("pipe"));

    OutputFile("/dev/null").commit({1});
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    EXPECT_TRUE(contains(errorOf([] { OutputFile("pipe", OutputFile::Targets::RegularOnly); }),
                         "'pipe': it is not a regular file"));
    EXPECT_TRUE(contains(errorOf([] { OutputFile(".", OutputFile::Targets::Any); }), "Is a directory"));
}

TEST_F(FileIoTest, ReadRegularRefusesWhatItCannotCopyWithoutWaiting)
{
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // Nobody writes to the pipe: a blocking open would never return.
    EXPECT_EQ(errorOf([] { InputFile::readRegular("pipe"); }),
              "cannot read 'pipe': it is not a regular file (a pipe or a device)");
    EXPECT_EQ(errorOf([] { InputFile::readRegular("/dev/zero"); }),
              "cannot read '/dev/zero': it is not a regular file (a pipe or a device)");
    EXPECT_EQ(errorOf([] { InputFile::readRegular("missing.bin"); }), "cannot read 'missing.bin': File not found");
    EXPECT_TRUE(contains(errorOf([] { InputFile::readRegular("."); }), "Is a directory"));
    EXPECT_TRUE(contains(errorOf([] { InputFile::readAll("/dev/zero"); }), "more than 64 MB"));
    writeFile("image.bin", {1, 2});
    EXPECT_EQ(InputFile::readRegular("image.bin"), (std::vector<uint8_t>{1, 2}));
}

TEST_F(FileIoTest, TheWorkingFileMovesToTheCacheWhenTheFolderTakesNoFiles)
{
    EXPECT_EQ(WorkFileLocation::path(), "Tempor.tmp");
    EXPECT_EQ(files(), std::vector<std::string>{}) << "the probe leaves nothing";

    const std::string cache = WorkFileLocation::cacheFolder() + "/Tempor.tmp";
    fs::current_path("/proc/self");
    EXPECT_EQ(WorkFileLocation::path(), cache);
    EXPECT_TRUE(fs::is_directory(WorkFileLocation::cacheFolder()));
}

// A cache folder that cannot be made is said with its reason (a read-only home), not later as
// "No such file or directory" for the file in it.
TEST_F(FileIoTest, AWorkingFileFolderThatCannotBeMadeSaysWhy)
{
    fs::create_directory("home");
    fs::permissions("home", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    Unprivileged::openToOthers(folder_.path());
    const std::string cache = folder_.file("home/.cache");
    const std::string message = Unprivileged::run([&] {
        const char *previous = std::getenv("XDG_CACHE_HOME");
        const std::string saved = previous ? previous : "";
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        fs::current_path("/proc/self"); // takes no new files
        const std::string error = errorOf([] { WorkFileLocation::path(); });
        fs::current_path(folder_.path());
        if (previous)
            ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        return error;
    });
    EXPECT_EQ(message, "cannot make the folder '" + cache + "/kavlet' for the working file: Permission denied");
}

// The process's own streams by any of their names: written through the descriptor, never
// replaced, whatever lies behind it.
TEST_F(FileIoTest, OwnStreamNamesAreWrittenThroughTheirDescriptor)
{
    writeFile("log.txt", {'a'});
    const int log = ::open("log.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(log, 0);
    fs::create_symlink("/proc/self/fd/" + std::to_string(log), "link");
    for (const std::string &name : {"/dev/fd/" + std::to_string(log), "/proc/" + std::to_string(::getpid()) + "/fd/"
                                       + std::to_string(log), std::string("link")}) {
        SCOPED_TRACE(name);
        OutputFile(name).commit({'b'});
        EXPECT_TRUE(contains(errorOf([&] { OutputFile(name, OutputFile::Targets::RegularOnly); }),
                             "it is not a regular file"));
    }
    ::close(log);
    EXPECT_EQ(contents("log.txt"), (std::vector<uint8_t>{'a', 'b', 'b', 'b'}));
    EXPECT_EQ(files(), (std::vector<std::string>{"link", "log.txt"})) << "nothing beside it";
}
