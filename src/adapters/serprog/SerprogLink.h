#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The byte stream to a serprog device, both ways, and nothing else: a serial line or a TCP
// connection, or a model of the device behind it. Failures throw SpiError with the remedy.
class SerprogLink {
public:
    virtual ~SerprogLink() = default;

    virtual void write(const std::vector<uint8_t> &bytes) = 0;
    // Up to count bytes, waiting at most timeout for the first; fewer (or none) when the device
    // sends no more in that time.
    virtual std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout) = 0;
    // For messages: "/dev/ttyACM0", "tcp 127.0.0.1:5000".
    virtual std::string name() const = 0;

    // Time as the far side counts it: real time here, a model counts its own.
    virtual std::chrono::microseconds elapsed() const;
    virtual void pause(std::chrono::microseconds time);
};
