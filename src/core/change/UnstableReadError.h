#pragma once

#include <stdexcept>
#include <string>

// Two reads of a chip disagreed: the connection to it is not to be trusted, and nothing was
// changed or kept because of them.
class UnstableReadError : public std::runtime_error {
public:
    explicit UnstableReadError(const std::string &message) : std::runtime_error(message) {}
};
