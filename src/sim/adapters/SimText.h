#pragma once

#include <cstdint>
#include <string>

// How the adapter models write bytes in their events and faults.
class SimText {
public:
    // Two upper-case hex digits: "0A".
    static std::string hex(uint8_t value);
};
