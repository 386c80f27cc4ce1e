#pragma once

#include "AdapterChoice.h"
#include "AdapterSetting.h"
#include "ChipSite.h"
#include "SimulatedSocket.h"

#include <memory>
#include <ostream>

class BusTrace;
class ChipAccess;
class I2cMaster;
class CliOptions;
struct DeviceEntry;

// Everything a chip command needs around it, set up as the window sets it up: the chosen
// device in DeviceType and LastBlock, the port registers, the adapter (a parallel port's in
// PortIO, the simulator's socket holding a chip of the chosen type) and, when asked for, the
// bus trace. Without a device (detect) the simulator's socket stays empty.
class CliSession {
public:
    // Says which adapter is in use on err unless quiet; a Linux I2C bus is named before any
    // write, quiet or not. Throws PortError, I2cError, IoError, UsageError or
    // std::runtime_error (the simulated chip's file) when something cannot be set up.
    CliSession(const CliOptions &options, std::ostream &err);
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    // How the engine reaches the chip: fast transfers for the 24C family unless byte mode
    // was asked for.
    ChipAccess &chip() { return *chip_; }
    // check goes on with a SPI flash that cannot be identified, to say what it reads: then
    // there is no chip access, and this says why.
    const std::string &unidentified() const { return unidentified_; }
    // The chip with what a command needs around it: its lock, and the simulated chip's file
    // read again under it and kept by the change.
    ChipSite site();
    // For probes (detect) on a named chip: its lock, and the simulated chip read again under it,
    // so the probes never run between another run's steps nor undo its change when kept.
    // Nothing without --device.
    std::unique_ptr<ChipLock> holdForProbes();
    // The adapter's bus as whole messages, for commands that know no chip type.
    std::shared_ptr<I2cMaster> master() const { return adapter_.i2cMaster(); }
    const AdapterChoice &adapter() const { return adapter_; }
    // The chip's name in messages and backups: for a flash, the part it was identified as.
    const std::string &chipName() const { return chipName_; }

    // A trace never takes the place of a file the run reads or writes (the image, the
    // settings, the simulated chip's contents), nor shares the standard output with the data
    // printed there, whatever names lead to them ("-", /dev/stdout, the file the shell sent the
    // standard output to). Throws UsageError before anything is done.
    static void refuseTraceOverFiles(const CliOptions &options);

    // Keeps a changed simulated chip (unless the change has kept it already) and closes the
    // trace; throws when either cannot be written.
    void finish(bool deviceChanged);

private:
    // The same chip read the fast way wherever its family allows, byte mode or not: for backups.
    std::unique_ptr<ChipAccess> fastChip() const;
    void chooseAdapter(const CliOptions &options, const AdapterSetting &setting, uint16_t base,
                       std::ostream &err);
    void startTrace(const CliOptions &options);

    SimulatedSocket socket_;
    AdapterChoice adapter_;
    std::unique_ptr<BusTrace> trace_;
    std::unique_ptr<ChipAccess> chip_;
    std::unique_ptr<ChipAccess> reader_;
    bool keptByChange_ = false;
    std::string chipName_;
    std::string unidentified_;
    const DeviceEntry *device_ = nullptr;
};
