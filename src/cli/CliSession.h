#pragma once

#include "AdapterChooser.h"
#include "SimulatedSocket.h"

#include <memory>
#include <ostream>

class BusTrace;
class CliOptions;
struct DeviceEntry;

// Everything a chip command needs around it, set up as the window sets it up: the chosen
// device in DeviceType and LastBlock, the port registers, the adapter in PortIO (with the
// simulator's socket holding a chip of the chosen type) and, when asked for, the bus trace.
class CliSession {
public:
    // Says which adapter is in use on err unless quiet. Throws PortError, IoError or
    // std::runtime_error (the simulated chip's file) when something cannot be set up.
    CliSession(const CliOptions &options, std::ostream &err);
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    // Keeps a changed simulated chip and closes the trace; throws when either cannot be written.
    void finish(bool deviceChanged);

private:
    std::shared_ptr<PortBackend> chooseAdapter(const CliOptions &options, AdapterKind kind,
                                               uint16_t base, std::ostream &err);

    SimulatedSocket socket_;
    bool simulated_ = false;
    std::unique_ptr<BusTrace> trace_;
};
