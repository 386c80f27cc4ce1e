#pragma once

#include "SerprogLink.h"

#include <string>

// A serprog device on a serial line (a USB CDC-ACM port, raw 8N1 at the given baud, which such
// ports ignore) or behind a TCP port. Nothing is sent on opening: the master synchronises first.
class SerprogFdLink : public SerprogLink {
public:
    static constexpr unsigned kDefaultBaud = 115200;

    // "PATH", "PATH:BAUD" or "tcp:HOST:PORT". Throws SpiError naming what failed and what to do.
    explicit SerprogFdLink(const std::string &where);
    ~SerprogFdLink() override;
    SerprogFdLink(const SerprogFdLink &) = delete;
    SerprogFdLink &operator=(const SerprogFdLink &) = delete;

    void write(const std::vector<uint8_t> &bytes) override;
    std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout) override;
    std::string name() const override { return name_; }

private:
    void openSerial(const std::string &path, unsigned baud);
    void openTcp(const std::string &host, const std::string &port);

    int fd_ = -1;
    std::string name_;
};
