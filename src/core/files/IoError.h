#pragma once

#include <stdexcept>
#include <string>

// A failed file operation; the message is what the user sees in the error box.
class IoError : public std::runtime_error {
public:
    explicit IoError(const std::string &message) : std::runtime_error(message) {}

    // The words for a system error number: the familiar ones where they exist, else the system's.
    static IoError fromErrno(int errorNumber);
};
