#include "ChipLock.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kRetryEvery{50};

int openLockFile(const std::string &path)
{
    // Read-only with create: another user's lock file can still be opened and locked.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw std::runtime_error("cannot open the lock file '" + path + "': " + std::strerror(errno));
    return fd;
}

} // namespace

ChipLock::ChipLock(const std::vector<Target> &targets, const std::function<void()> &whileWaiting)
{
    try {
        for (const Target &target : targets)
            take(target, whileWaiting);
    } catch (...) {
        release();
        throw;
    }
}

ChipLock::~ChipLock()
{
    release();
}

void ChipLock::take(const Target &target, const std::function<void()> &whileWaiting)
{
    const int fd = openLockFile(target.lockFile);
    descriptors_.push_back(fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw std::runtime_error("cannot lock '" + target.lockFile + "': " + std::strerror(errno));
        if (std::chrono::steady_clock::now() >= deadline)
            throw ChipBusy("busy: another Kavlet is using " + target.what
                           + "; try again when it has finished (nothing was done)");
        if (whileWaiting)
            whileWaiting();
        std::this_thread::sleep_for(kRetryEvery);
    }
}

void ChipLock::release()
{
    for (int fd : descriptors_)
        ::close(fd); // closing lets the lock go
    descriptors_.clear();
}

std::string ChipLock::adapterLockFile(const std::string &adapterName)
{
    std::string name;
    for (char c : adapterName)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
    // /run/lock is shared by every user on Debian; /tmp where it is missing.
    const std::string folder = ::access("/run/lock", W_OK | X_OK) == 0 ? "/run/lock" : "/tmp";
    return folder + "/kavlet-" + name + ".lock";
}
