#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A Value Change Dump of one-bit wires, written as it goes so a long run needs no memory:
// declare the wires, then report values; only changes reach the file.
class VcdWriter {
public:
    // Opens (creates or truncates) path; throws IoError naming the file.
    explicit VcdWriter(const std::string &path);
    ~VcdWriter();
    VcdWriter(const VcdWriter &) = delete;
    VcdWriter &operator=(const VcdWriter &) = delete;

    // Before the first set(); returns the wire's index.
    int addWire(const std::string &name);
    // Writes the header: timescale 1 ns, one scope, the wires (unknown until first set).
    void writeHeader(const std::string &scope, const std::string &version);
    // Records the wire's value at timeNs (never earlier than a time already written).
    void set(uint64_t timeNs, int wire, bool value);
    // Flushes and closes; throws IoError when anything could not be written.
    void finish();

private:
    struct Wire {
        std::string name;
        char value; // '0', '1' or 'x'
    };
    static char idOf(int wire) { return static_cast<char>('!' + wire); }

    std::string path_;
    std::FILE *file_ = nullptr;
    std::vector<Wire> wires_;
    uint64_t lastTime_ = 0;
    bool timeWritten_ = false;
};
