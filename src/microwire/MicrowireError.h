#pragma once

#include <stdexcept>
#include <string>

// A Microwire adapter or part failed; the text says what happened and what to do about it.
class MicrowireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
