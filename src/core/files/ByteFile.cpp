#include "ByteFile.h"

#include "IoError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ByteFile::~ByteFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ByteFile::bind(const std::string &name)
{
    name_ = name;
}

void ByteFile::openCreate()
{
    open(O_RDWR | O_CREAT | O_TRUNC);
}

void ByteFile::openReopen()
{
    open(O_RDWR);
}

void ByteFile::open(int flags)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    const int fd = ::open(name_.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        throw IoError::fromErrno(errno);
    fd_ = fd;
    position_ = 0;
}

void ByteFile::close()
{
    requireOpen();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw IoError::fromErrno(errno);
}

void ByteFile::seek(uint64_t position)
{
    requireOpen();
    position_ = position;
}

uint64_t ByteFile::position() const
{
    requireOpen();
    return position_;
}

uint64_t ByteFile::length() const
{
    requireOpen();
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw IoError::fromErrno(errno);
    return static_cast<uint64_t>(info.st_size);
}

bool ByteFile::eof() const
{
    return position_ >= length();
}

uint8_t ByteFile::readByte()
{
    requireOpen();
    uint8_t value = 0;
    const ssize_t got = ::pread(fd_, &value, 1, static_cast<off_t>(position_));
    if (got < 0)
        throw IoError::fromErrno(errno);
    if (got == 0)
        throw IoError("Read beyond end of file");
    ++position_;
    return value;
}

void ByteFile::writeByte(uint8_t value)
{
    requireOpen();
    // pwrite past the end leaves a hole, which reads back as 00.
    const ssize_t put = ::pwrite(fd_, &value, 1, static_cast<off_t>(position_));
    if (put < 0)
        throw IoError::fromErrno(errno);
    if (put == 0)
        throw IoError::fromErrno(ENOSPC);
    ++position_;
}

std::vector<uint8_t> ByteFile::readToEnd()
{
    const uint64_t end = length();
    std::vector<uint8_t> bytes(end > position_ ? end - position_ : 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(position_ + done));
        if (got < 0)
            throw IoError::fromErrno(errno);
        if (got == 0)
            break; // shrunk under us: hand back what is there
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    position_ += done;
    return bytes;
}

void ByteFile::writeBytes(const std::vector<uint8_t> &bytes)
{
    requireOpen();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(position_));
        if (put < 0)
            throw IoError::fromErrno(errno);
        if (put == 0)
            throw IoError::fromErrno(ENOSPC);
        done += static_cast<size_t>(put);
        position_ += static_cast<uint64_t>(put);
    }
}

void ByteFile::requireOpen() const
{
    if (fd_ < 0)
        throw IoError("File not open");
}
