#pragma once

#include <stdexcept>
#include <string>

// The command line asks for something the tool cannot do; the message says what.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string &message) : std::runtime_error(message) {}
};
