#pragma once

#include <stdexcept>

// Ctrl-C, a termination request or a hang-up ends an operation between two bytes, not in the middle of a
// bus transaction, so files and the simulated chip are left in order. A wait in the system
// (a pipe without a writer, a terminal) ends at once: the signal breaks it off, and whoever
// waits calls check() when the call comes back unfinished.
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
