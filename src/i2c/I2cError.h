#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The adapter could not carry out a transfer (gone, refused, broken); the message says what
// failed and, where there is one, what to do.
class I2cError : public std::runtime_error {
public:
    explicit I2cError(const std::string &message) : std::runtime_error(message) {}
};

// The target did not acknowledge: nobody answers at the address, the chip is busy with its
// write cycle, or it refused a byte.
class NoAcknowledge : public I2cError {
public:
    NoAcknowledge(uint16_t address, const std::string &message) : I2cError(message), address_(address) {}
    uint16_t address() const { return address_; }

    // "no chip answers at 0x50 on <bus> (address not acknowledged)"; what was refused: the
    // address, a data byte.
    static NoAcknowledge refused(uint16_t address, const std::string &bus, const std::string &what);

private:
    uint16_t address_;
};
