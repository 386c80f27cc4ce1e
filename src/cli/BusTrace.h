#pragma once

#include "TracingBackend.h"
#include "VcdWriter.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PortBackend;

// Turns the register accesses of a run into a Value Change Dump of the bus. The wires "scl"
// and "sda" carry the lines as the bus has them, the program's and the chip's outputs wired
// together, so a standard I2C protocol decoder can read the trace. Beside them, for diagnosis:
// SCL and SDA as the program drove them (data bit 0, control bit 0), SDA as it sensed it
// (status bit 4), and, where there is a way to see it, the chip's own SDA output.
//
// A chip changes its output only after SCL falls, so between two falling edges its level is
// one value: what the chip probe shows, or, on hardware, what the program senses while its own
// SDA is released (released when it never looks). Each such stretch is written out when it
// ends, with that level.
class BusTrace {
public:
    using LineProbe = std::function<bool()>;

    // chipSda may be empty (real hardware: nobody can see the chip's side alone).
    BusTrace(const std::string &path, const std::string &version, LineProbe chipSda);

    // A backend that forwards to inner and records here; this object must outlive it.
    std::shared_ptr<PortBackend> wrap(std::shared_ptr<PortBackend> inner);
    // Writes what is left and closes the file; throws IoError when the file could not be written.
    void finish();

private:
    struct Change {
        uint64_t timeUs;
        int wire;
        bool value;
    };

    void onAccess(const TracingBackend::Access &access);
    void record(uint64_t timeUs, int wire, bool value);
    // Writes the stretch since the last SCL fall with the chip level seen in it.
    void flush();

    VcdWriter writer_;
    LineProbe chipSda_;
    int scl_;
    int sda_;
    int sclDriven_;
    int sdaDriven_;
    int sdaSensed_;
    int sdaChip_ = -1;
    bool sclLevel_ = true;
    bool sdaDrivenLevel_ = true;
    bool chipLevel_ = true;
    bool writtenSdaDriven_ = true; // as far as the file has got
    std::vector<Change> stretch_;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
};
