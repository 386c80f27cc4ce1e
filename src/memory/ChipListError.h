#pragma once

#include <stdexcept>
#include <string>

// A chip list that cannot be read as it stands: says the file and line, and what is wrong there.
class ChipListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
