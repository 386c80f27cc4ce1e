#pragma once

#include <filesystem>
#include <memory>
#include <string>

class I2cMaster;
class SimByteBus;
class SimulatedAdapter;
class SimChip;
struct DeviceEntry;

// The built-in adapter's socket, holding a chip of the type the user chose. Each chip type keeps
// its contents in its own file (e.g. 24C16.bin), so they outlive the program like a real chip's.
class SimulatedSocket {
public:
    // $XDG_DATA_HOME/kavlet, else ~/.local/share/kavlet
    static std::filesystem::path defaultFolder();

    explicit SimulatedSocket(std::filesystem::path folder = defaultFolder());

    const std::shared_ptr<SimulatedAdapter> &adapter() const { return adapter_; }
    // The socket's bus, where the models of other adapters meet the same chip.
    std::shared_ptr<SimByteBus> bus() const;
    // A simulated /dev/i2c-0 in front of the socket: its node and sysfs name live in the
    // socket's folder, and a stand-in for the kernel plays the requests on the bus.
    std::shared_ptr<I2cMaster> i2cDevMaster() const;

    // Puts the chip of that type into the socket with the contents it was last saved with
    // (all FF the first time) and the faults its faults file gives it. The chip already there
    // stays if it is of that type. Throws std::runtime_error when either file cannot be read.
    SimChip &insert(const DeviceEntry &entry);
    // The faults the chip in the socket was given ("write-protected (from '...')"); empty for none.
    const std::string &faults() const { return faults_; }
    // Reads the chip in the socket from its file again: another process may have changed it.
    // Throws std::runtime_error when the file cannot be read.
    void reload() const;
    // Keeps the contents of the chip in the socket; nothing when the socket is empty.
    // Throws std::runtime_error when the file cannot be written.
    void save() const;

    std::filesystem::path fileFor(const DeviceEntry &entry) const;
    // Beside the chip's file (24C02.faults); see SimChipFaults.
    std::filesystem::path faultsFileFor(const DeviceEntry &entry) const;

private:
    std::filesystem::path folder_;
    std::shared_ptr<SimulatedAdapter> adapter_;
    std::string faults_;
};
