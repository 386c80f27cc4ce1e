#include "FileOps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    bool closeChecked()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, const char *data, ssize_t count)
{
    while (count > 0) {
        const ssize_t put = ::write(fd, data, static_cast<size_t>(count));
        if (put <= 0) {
            if (put < 0 && errno == EINTR)
                continue;
            return false;
        }
        data += put;
        count -= put;
    }
    return true;
}

bool copyContents(int from, int to)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, buffer, got))
            return false;
    }
}

} // namespace

bool FileOps::remove(const std::string &name)
{
    return ::unlink(name.c_str()) == 0;
}

bool FileOps::copyFile(const std::string &from, const std::string &to)
{
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(source.get(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (target.get() < 0)
        return false;
    if (copyContents(source.get(), target.get()) && target.closeChecked())
        return true;
    ::unlink(to.c_str());
    return false;
}

bool FileOps::sameFile(const std::string &first, const std::string &second)
{
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
