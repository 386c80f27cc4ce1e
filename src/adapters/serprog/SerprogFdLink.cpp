#include "SerprogFdLink.h"

#include "SpiError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::string reason()
{
    return std::strerror(errno);
}

speed_t speedOf(unsigned baud)
{
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 2000000: return B2000000;
    case 4000000: return B4000000;
    default:
        throw SpiError("a serial line does not run at " + std::to_string(baud)
                       + " baud: use 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600, 1000000, 2000000 "
                         "or 4000000");
    }
}

// "PATH:BAUD" when what follows the last colon is a number.
bool splitBaud(const std::string &where, std::string &path, unsigned &baud)
{
    const std::size_t colon = where.rfind(':');
    if (colon == std::string::npos || colon + 1 == where.size()
        || where.find_first_not_of("0123456789", colon + 1) != std::string::npos)
        return false;
    path = where.substr(0, colon);
    baud = static_cast<unsigned>(std::stoul(where.substr(colon + 1)));
    return true;
}

} // namespace

SerprogFdLink::SerprogFdLink(const std::string &where)
{
    if (where.rfind("tcp:", 0) == 0) {
        const std::string rest = where.substr(4);
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size())
            throw SpiError("'serprog:" + where + "' names no port: use serprog:tcp:HOST:PORT");
        openTcp(rest.substr(0, colon), rest.substr(colon + 1));
        return;
    }
    std::string path = where;
    unsigned baud = kDefaultBaud;
    splitBaud(where, path, baud);
    openSerial(path, baud);
}

SerprogFdLink::~SerprogFdLink()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SerprogFdLink::openSerial(const std::string &path, unsigned baud)
{
    const speed_t speed = speedOf(baud);
    name_ = path;
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const std::string why = reason();
        const bool access = errno == EACCES;
        throw SpiError("cannot open the serprog device " + path + ": " + why
                       + (access ? "; add your user to the group dialout and log in again" : ""));
    }
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        throw SpiError(path + " is not a serial line (" + reason() + "): name the serprog device's port");
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~CRTSCTS;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        throw SpiError("cannot set up the serial line " + path + ": " + reason());
    ::tcflush(fd_, TCIOFLUSH);
}

void SerprogFdLink::openTcp(const std::string &host, const std::string &port)
{
    name_ = "tcp " + host + ":" + port;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0)
        throw SpiError("cannot find the serprog device " + host + ":" + port + ": " + ::gai_strerror(rc));
    std::string why = "no address";
    for (addrinfo *at = found; at; at = at->ai_next) {
        fd_ = ::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
        if (fd_ >= 0 && ::connect(fd_, at->ai_addr, at->ai_addrlen) == 0)
            break;
        why = reason();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    ::freeaddrinfo(found);
    if (fd_ < 0)
        throw SpiError("cannot connect to the serprog device at " + host + ":" + port + ": " + why);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

void SerprogFdLink::write(const std::vector<uint8_t> &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
            if (w > 0) {
                sent += static_cast<std::size_t>(w);
                continue;
            }
            if (w < 0 && errno != EAGAIN && errno != EINTR)
                throw SpiError("the serprog device " + name_ + " went away: " + reason());
        } else if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw SpiError("the serprog device " + name_ + " went away: " + reason());
        }
        pollfd wait{fd_, POLLOUT, 0};
        if (::poll(&wait, 1, 5000) == 0)
            throw SpiError("the serprog device " + name_ + " takes nothing more: check its cable and reset it");
    }
}

std::vector<uint8_t> SerprogFdLink::read(std::size_t count, std::chrono::milliseconds timeout)
{
    std::vector<uint8_t> bytes(count);
    pollfd wait{fd_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR)
        throw SpiError("cannot read from the serprog device " + name_ + ": " + reason());
    if (ready <= 0)
        return {};
    const ssize_t n = ::read(fd_, bytes.data(), count);
    // A closed connection reads as its end, a serial line whose device went as EIO.
    if (n == 0 || (n < 0 && errno == EIO))
        throw SpiError("the serprog device " + name_ + " went away (unplugged, or its connection closed)");
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return {};
        throw SpiError("cannot read from the serprog device " + name_ + ": " + reason());
    }
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
}
