#include "AtomicFileWriter.h"

#include "IoError.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp makes the file private; an image file gets the usual permissions.
mode_t usualFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string &target) : target_(target), name_(target)
{
    checkTarget();
    std::string pattern = folderOf(target_) + "/." + baseNameOf(target_) + ".XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
        fail(errno);
    temporary_ = pattern;
    if (::fchmod(fd_, usualFileMode()) != 0) {
        const int error = errno;
        discard();
        fail(error);
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

void AtomicFileWriter::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

void AtomicFileWriter::commit(const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            fail(put < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(put);
    }
    if (::fsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(errno);
    temporary_.clear();
}

void AtomicFileWriter::checkTarget()
{
    struct stat info {};
    if (::lstat(target_.c_str(), &info) != 0)
        return; // a new file
    if (S_ISLNK(info.st_mode)) {
        // Replace the file the link leads to, not the link.
        char *resolved = ::realpath(target_.c_str(), nullptr);
        if (resolved) {
            target_ = resolved;
            std::free(resolved);
        }
        if (::stat(target_.c_str(), &info) != 0)
            return;
    }
    if (S_ISDIR(info.st_mode))
        fail(EISDIR);
    if (::access(target_.c_str(), W_OK) != 0)
        fail(errno);
}

void AtomicFileWriter::fail(int errorNumber) const
{
    std::string message = "cannot write '" + name_ + "': " + std::strerror(errorNumber);
    if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS)
        message += " (choose a file in a folder you may write to)";
    throw IoError(message);
}
