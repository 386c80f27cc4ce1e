#pragma once

#include "TracingBackend.h"
#include "VcdWriter.h"

#include <functional>
#include <memory>
#include <string>

class PortBackend;

// Turns the register accesses of a run into the two bus lines as the program drove them
// (SCL on data bit 0, SDA on control bit 0) and as it sensed them (SDA on status bit 4), and,
// where there is a way to see it, the chip's own SDA output.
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
    void onAccess(const TracingBackend::Access &access);

    VcdWriter writer_;
    LineProbe chipSda_;
    int sclDriven_;
    int sdaDriven_;
    int sdaSensed_;
    int sdaChip_ = -1;
    bool started_ = false;
    std::chrono::steady_clock::time_point start_;
};
