#include "SerprogPtyDevice.h"

#include "SimSerprog.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

SerprogPtyDevice::SerprogPtyDevice(std::shared_ptr<SimSerprog> device, Kind kind) : device_(std::move(device))
{
    if (kind == Kind::Pty) {
        fd_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (fd_ < 0 || ::grantpt(fd_) != 0 || ::unlockpt(fd_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
        where_ = ::ptsname(fd_);
    } else {
        listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listening_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listening_, 1) != 0
            || ::getsockname(listening_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no loopback port");
        port_ = ntohs(address.sin_port);
        where_ = "tcp:127.0.0.1:" + std::to_string(port_);
    }
    thread_ = std::thread([this] { serve(); });
}

SerprogPtyDevice::~SerprogPtyDevice()
{
    stop_ = true;
    thread_.join();
    if (fd_ >= 0)
        ::close(fd_);
    if (listening_ >= 0)
        ::close(listening_);
}

void SerprogPtyDevice::serve()
{
    if (listening_ < 0) {
        pump(fd_);
        return;
    }
    // One connection, as a board takes one host; bounded by the test's life.
    while (!stop_) {
        pollfd wait{listening_, POLLIN, 0};
        if (::poll(&wait, 1, 50) > 0) {
            const int connection = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                pump(connection);
                ::close(connection);
            }
        }
    }
}

void SerprogPtyDevice::pump(int fd)
{
    std::vector<uint8_t> buffer(4096);
    while (!stop_) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 20) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (listening_ >= 0)
                return;
            // The host closed the pseudo-terminal's slave side; another may open it.
            ::usleep(10000);
            continue;
        }
        device_->receive(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n));
        for (std::vector<uint8_t> out = device_->answers(4096); !out.empty(); out = device_->answers(4096)) {
            for (std::size_t sent = 0; sent < out.size();) {
                const ssize_t w = ::write(fd, out.data() + sent, out.size() - sent);
                if (w > 0)
                    sent += static_cast<std::size_t>(w);
                else
                    ::usleep(1000);
            }
        }
    }
}
