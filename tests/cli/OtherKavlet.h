#pragma once

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

// Holds a lock file as another Kavlet would, until released.
class OtherKavlet {
public:
    explicit OtherKavlet(const std::string &lockFile)
        : fd_(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666))
    {
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~OtherKavlet() { release(); }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Waits until the process has the lock file open, so it is past its start and trying for
    // the lock; false when it does not within a second and a half.
    static bool awaitedBy(pid_t process, const std::string &lockFile)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        const std::filesystem::path fds = "/proc/" + std::to_string(process) + "/fd";
        while (std::chrono::steady_clock::now() < deadline) {
            std::error_code error;
            for (const auto &entry : std::filesystem::directory_iterator(fds, error)) {
                if (std::filesystem::read_symlink(entry.path(), error) == lockFile)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    int fd_;
};
