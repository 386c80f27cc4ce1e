#include "ChipLock.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kRetryEvery{50};

// "root", or the number where the user has no name.
std::string ownerOf(const struct stat &info)
{
    char buffer[1024];
    passwd entry {};
    passwd *found = nullptr;
    if (::getpwuid_r(info.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return "user " + std::to_string(info.st_uid);
}

[[noreturn]] void cannotOpen(const std::string &path, int errorNumber)
{
    std::string text = "cannot open the lock file '" + path + "': " + std::strerror(errorNumber);
    struct stat info {};
    if (errorNumber == EACCES && ::stat(path.c_str(), &info) == 0 && info.st_uid != ::geteuid())
        text += " (it belongs to " + ownerOf(info) + " and is closed to others, as older Kavlets made their lock "
                "files); once no Kavlet is running, remove it: sudo rm '" + path + "'";
    throw std::runtime_error(text + " (nothing was done)");
}

int openLockFile(const std::string &path)
{
    // Read-only, so another user's lock file can be opened and locked. The file is created
    // exclusively and otherwise opened as it is: a sticky folder such as /run/lock may refuse
    // O_CREAT on a file another user owns (fs.protected_regular), even one open to all.
    int fd;
    bool removedBetween = false;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            removedBetween = fd < 0 && errno == ENOENT;
        }
    } while (fd < 0 && (errno == EINTR || removedBetween));
    if (fd < 0)
        cannotOpen(path, errno);
    // Every user of the adapter needs to open it, whatever the umask of who made it; one of ours
    // an older Kavlet made for us alone is opened up too.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0666) != 0666)
        ::fchmod(fd, 0666);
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
