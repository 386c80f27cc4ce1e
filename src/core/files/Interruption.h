#pragma once

#include <stdexcept>

// Ctrl-C, a termination request or a hang-up ends an operation between two bytes, not in the middle of a
// bus transaction, so files and the simulated chip are left in order. A wait in the system
// (a pipe without a writer, a terminal) ends at once: the signal breaks it off, and whoever
// waits calls check() when the call comes back unfinished. An event loop learns of a signal
// from wakeDescriptor(), which the handler makes readable.
class Interruption {
public:
    class Interrupted : public std::runtime_error {
    public:
        Interrupted() : std::runtime_error("interrupted") {}
    };

    // What a shell reports for a program Ctrl-C ended; every front end ends a stopped run with it.
    static constexpr int kExitStatus = 130;

    static void install();
    // Throws Interrupted once a signal has come.
    static void check();
    // Readable once a signal has come; drain() empties it again. Made on the first call; throws
    // IoError when the system gives no pipe.
    static int wakeDescriptor();
    static void drain();
};
