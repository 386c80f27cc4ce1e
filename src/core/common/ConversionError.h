#pragma once

#include <stdexcept>
#include <string>

// A text that is not a number where one was expected.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string &message) : std::runtime_error(message) {}
};
