#pragma once

#include <filesystem>
#include <memory>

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
    ~SimulatedSocket();
    SimulatedSocket(const SimulatedSocket &) = delete;
    SimulatedSocket &operator=(const SimulatedSocket &) = delete;

    const std::shared_ptr<SimulatedAdapter> &adapter() const { return adapter_; }
    // The socket's bus, where the models of other adapters meet the same chip.
    std::shared_ptr<SimByteBus> bus() const;
    // A simulated /dev/i2c-0 in front of the socket: its node and sysfs name live in a folder of
    // the socket's own under $TMPDIR (else /tmp), removed with it, so a read-only data folder
    // takes nothing; a stand-in for the kernel plays the requests on the bus. Throws
    // std::runtime_error when that folder cannot be made.
    std::shared_ptr<I2cMaster> i2cDevMaster() const;

    // Puts the chip of that type into the socket with the contents it was last saved with
    // (all FF the first time). The chip already there stays if it is of that type.
    // Throws std::runtime_error when the chip's file cannot be read.
    SimChip &insert(const DeviceEntry &entry);
    // Reads the chip in the socket from its file again: another process may have changed it.
    // Throws std::runtime_error when the file cannot be read.
    void reload() const;
    // Keeps the contents of the chip in the socket; nothing when the socket is empty.
    // Throws std::runtime_error when the file cannot be written.
    void save() const;

    std::filesystem::path fileFor(const DeviceEntry &entry) const;

private:
    static std::filesystem::path makeI2cDevRoot();

    std::filesystem::path folder_;
    mutable std::filesystem::path i2cDevRoot_; // made on first use
    std::shared_ptr<SimulatedAdapter> adapter_;
};
