#pragma once

#include "OutputFile.h"

#include <cstdint>
#include <string>
#include <vector>

// A Value Change Dump of one-bit wires, written as it goes so a long run needs little memory:
// declare the wires, then report values; only changes reach the file. A regular file takes the
// trace's name only at finish(), so it is never emptied before the run.
class VcdWriter {
public:
    // Throws IoError naming the file when it cannot be written.
    explicit VcdWriter(const std::string &path);
    VcdWriter(const VcdWriter &) = delete;
    VcdWriter &operator=(const VcdWriter &) = delete;

    // Before the first set(); returns the wire's index. initial is its value at time 0:
    // '0', '1', or 'x' for unknown until first set.
    int addWire(const std::string &name, char initial = 'x');
    // Writes the header: one scope, the wires with their values at time 0. Times are counted
    // in microseconds, fine enough for a bus whose lines change at most every 5 us.
    void writeHeader(const std::string &scope, const std::string &version);
    // Records the wire's value at timeUs (never earlier than a time already written).
    void set(uint64_t timeUs, int wire, bool value);
    // Writes what is left and gives the trace its name; throws IoError when anything could
    // not be written.
    void finish();

private:
    struct Wire {
        std::string name;
        char value; // '0', '1' or 'x'
    };
    static char idOf(int wire) { return static_cast<char>('!' + wire); }
    static OutputFile opened(const std::string &path);
    void put(const std::string &text);
    void drain();

    OutputFile file_;
    std::string pending_;
    std::string failure_;
    bool finished_ = false;
    std::vector<Wire> wires_;
    uint64_t lastTime_ = 0;
    bool timeWritten_ = false;
};
