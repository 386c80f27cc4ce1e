#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class SimSerprog;

// A modelled serprog board behind a real byte stream: the slave side of a pseudo-terminal, as a
// USB CDC-ACM port would be, or a TCP port on loopback. A thread feeds the device what the host
// writes and writes back what it answers, so any host, ours or another program, can use it.
class SerprogPtyDevice {
public:
    enum class Kind { Pty, Tcp };

    SerprogPtyDevice(std::shared_ptr<SimSerprog> device, Kind kind = Kind::Pty);
    ~SerprogPtyDevice();
    SerprogPtyDevice(const SerprogPtyDevice &) = delete;
    SerprogPtyDevice &operator=(const SerprogPtyDevice &) = delete;

    // "/dev/pts/N", or "tcp:127.0.0.1:PORT".
    const std::string &where() const { return where_; }
    unsigned port() const { return port_; }

private:
    void serve();
    void pump(int fd);

    std::shared_ptr<SimSerprog> device_;
    int listening_ = -1;
    int fd_ = -1;
    unsigned port_ = 0;
    std::string where_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
