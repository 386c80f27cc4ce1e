#include "OutputFile.h"

#include "FileOps.h"
#include "Interruption.h"
#include "IoError.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// mkstemp makes the file private; a new image file gets the usual permissions.
mode_t usualFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

OutputFile::OutputFile(const std::string &target, Targets targets)
    : target_(target), name_(target == "-" ? "the standard output" : "'" + target + "'")
{
    if (resolveTarget(targets))
        openDirect();
    else
        openTemporary();
}

OutputFile::~OutputFile()
{
    discard();
}

bool OutputFile::resolveTarget(Targets targets)
{
    if (target_ == "-" && targets == Targets::RegularOnly)
        throw IoError("'-' is not a file name here");
    stream_ = target_ == "-" ? STDOUT_FILENO : FileOps::ownDescriptor(target_).value_or(-1);
    if (stream_ >= 0) {
        if (targets == Targets::RegularOnly)
            throw IoError("cannot write " + name_ + ": it is not a regular file (a stream of this program)");
        return true;
    }
    struct stat info {};
    if (::lstat(target_.c_str(), &info) != 0)
        return false; // a new file
    if (S_ISLNK(info.st_mode)) {
        // Replace the file the link leads to, not the link.
        if (char *resolved = ::realpath(target_.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
        if (::stat(target_.c_str(), &info) != 0)
            return false;
    }
    if (S_ISDIR(info.st_mode))
        fail(EISDIR);
    if (S_ISREG(info.st_mode))
        return false;
    if (targets == Targets::RegularOnly)
        throw IoError("cannot write " + name_ + ": it is not a regular file (a pipe or a device)");
    return true;
}

void OutputFile::openDirect()
{
    direct_ = true;
    if (stream_ >= 0) {
        openDescriptor(stream_);
        return;
    }
    // A pipe without a reader keeps open() waiting; a signal breaks it off.
    while ((fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC)) < 0) {
        if (errno != EINTR)
            fail(errno);
        Interruption::check();
    }
}

void OutputFile::openDescriptor(int stream)
{
    // Written through a copy, so closing it at commit reports the stream's errors and leaves
    // the stream itself to the process.
    fd_ = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0)
        fail(errno);
    if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) == O_RDONLY)
        fail(EBADF);
}

void OutputFile::openTemporary()
{
    struct stat existing {};
    const bool exists = ::stat(target_.c_str(), &existing) == 0;
    if (exists && ::access(target_.c_str(), W_OK) != 0)
        fail(errno);
    std::string pattern = folderOf(target_) + "/." + baseNameOf(target_) + ".XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
        fail(errno);
    temporary_ = pattern;
    // A replaced file keeps its permissions.
    if (::fchmod(fd_, exists ? existing.st_mode & 07777 : usualFileMode()) != 0) {
        const int error = errno;
        discard();
        fail(error);
    }
}

void OutputFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::write(const uint8_t *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd_, data + done, size - done);
        if (put < 0 && errno == EINTR) {
            Interruption::check();
            continue;
        }
        if (put <= 0)
            fail(put < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(put);
    }
}

void OutputFile::commit()
{
    // A pipe or a terminal cannot be synced; for them the bytes are on their way already.
    if (!direct_ && ::fsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        fail(errno);
    if (!direct_ && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        fail(errno);
    temporary_.clear();
}

void OutputFile::commit(const std::vector<uint8_t> &bytes)
{
    write(bytes.data(), bytes.size());
    commit();
}

void OutputFile::fail(int errorNumber) const
{
    std::string message = "cannot write " + name_ + ": " + std::strerror(errorNumber);
    if (errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS)
        message += " (choose a file in a folder you may write to)";
    throw IoError(message);
}
