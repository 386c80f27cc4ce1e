#include "InputFile.h"

#include "FileOps.h"
#include "Interruption.h"
#include "IoError.h"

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
        if (fd_ > STDERR_FILENO)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::vector<uint8_t> InputFile::readAll(const std::string &name)
{
    if (name == "-")
        return readFrom(STDIN_FILENO, "standard input");
    // One of our own streams is read where it stands, not from the start of what lies behind it.
    if (const std::optional<int> stream = FileOps::ownDescriptor(name))
        return readFrom(*stream, name);
    const Descriptor file(openWaiting(name));
    return readFrom(file.get(), name);
}

int InputFile::openWaiting(const std::string &name)
{
    // A pipe without a writer keeps open() waiting; a signal breaks it off.
    for (;;) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        if (errno != EINTR)
            fail(name, errno);
        Interruption::check();
    }
}

std::vector<uint8_t> InputFile::readRegular(const std::string &name)
{
    // Opening a pipe for reading would wait for a writer; without waiting, it opens at once.
    Descriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        fail(name, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        fail(name, errno);
    if (S_ISDIR(info.st_mode))
        fail(name, EISDIR);
    if (!S_ISREG(info.st_mode))
        throw IoError("cannot read '" + name + "': it is not a regular file (a pipe or a device)");
    const int flags = ::fcntl(file.get(), F_GETFL);
    ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return readFrom(file.get(), name);
}

std::vector<uint8_t> InputFile::readFrom(int fd, const std::string &name)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR) {
                Interruption::check();
                continue;
            }
            fail(name, errno);
        }
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxBytes)
            throw IoError("cannot read '" + name + "': it holds more than "
                          + std::to_string(kMaxBytes >> 20) + " MB, far more than any EEPROM image");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
}

void InputFile::fail(const std::string &name, int errorNumber)
{
    throw IoError("cannot read '" + name + "': " + IoError::fromErrno(errorNumber).what());
}
