#pragma once

#include <stdexcept>
#include <string>

// An SPI adapter or chip failed; the text says what happened and what to do about it.
class SpiError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
