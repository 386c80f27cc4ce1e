#pragma once

#include <stdexcept>

// Ctrl-C or a termination request ends an operation between two bytes, not in the middle of a
// bus transaction, so files and the simulated chip are left in order.
class Interruption {
public:
    class Interrupted : public std::runtime_error {
    public:
        Interrupted() : std::runtime_error("interrupted") {}
    };

    static void install();
    // Throws Interrupted once a signal has come.
    static void check();
};
