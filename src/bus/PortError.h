#pragma once

#include <stdexcept>
#include <string>

// Raised when a backend cannot reach its port; the message says what failed and what to do.
class PortError : public std::runtime_error {
public:
    explicit PortError(const std::string &message) : std::runtime_error(message) {}
};
