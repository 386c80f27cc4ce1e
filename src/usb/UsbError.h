#pragma once

#include <stdexcept>
#include <string>

// A USB adapter could not be reached or did not carry out a transfer (gone, refused, silent,
// held by another program); the text says what failed and what to do. Each bus's master turns
// it into that bus's own error.
class UsbError : public std::runtime_error {
public:
    explicit UsbError(const std::string &message) : std::runtime_error(message) {}
};
