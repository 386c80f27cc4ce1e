#include "ChipLock.h"

#include "../Unprivileged.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const std::string &path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Takes the lock as nobody (when we are root, else as we are): "" or why it could not.
std::string takeAsAnotherUser(const std::string &lockFile)
{
    return Unprivileged::run([&]() -> std::string {
        try {
            const ChipLock lock({{lockFile, "the adapter"}}, {});
            return "";
        } catch (const std::exception &error) {
            return error.what();
        }
    });
}

// A folder every user may make files in, sticky as /run/lock is.
class ChipLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Unprivileged::openToOthers(temp.path());
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    }

    TempFolder temp;
    std::string shared = temp.file("lock");
    std::string lockFile = shared + "/kavlet-adapter.lock";
};

// A lock file took its maker's umask: under 077 another user got "Permission denied" until
// root removed it.
TEST_F(ChipLockTest, ALockFileServesEveryUserWhateverTheUmask)
{
    const mode_t before = ::umask(077);
    {
        const ChipLock lock({{lockFile, "the adapter"}}, {});
    }
    ::umask(before);
    EXPECT_EQ(modeOf(lockFile), 0666u);
    EXPECT_EQ(takeAsAnotherUser(lockFile), "");
}

// One an older Kavlet made for its user alone: its owner opens it up; anyone else is told whose
// it is and how it goes.
TEST_F(ChipLockTest, AnOlderLockFileForOneUserIsOpenedUpOrNamedWithTheRemedy)
{
    std::ofstream(lockFile).close();
    fs::permissions(lockFile, fs::perms::owner_read | fs::perms::owner_write);
    if (::geteuid() == 0) {
        EXPECT_EQ(takeAsAnotherUser(lockFile),
                  "cannot open the lock file '" + lockFile + "': Permission denied (it belongs to root and is closed "
                  "to others, as older Kavlets made their lock files); once no Kavlet is running, remove it: sudo rm '"
                      + lockFile + "' (nothing was done)");
    }
    {
        const ChipLock lock({{lockFile, "the adapter"}}, {});
    }
    EXPECT_EQ(modeOf(lockFile), 0666u);
    EXPECT_EQ(takeAsAnotherUser(lockFile), "");
}

TEST_F(ChipLockTest, AMissingFolderIsAnErrorNotAWait)
{
    try {
        const ChipLock lock({{shared + "/gone/kavlet.lock", "the adapter"}}, {});
        FAIL() << "locked in a folder that is not there";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "cannot open the lock file '" + shared
                                                 + "/gone/kavlet.lock': No such file or directory (nothing was done)");
    }
}

} // namespace
