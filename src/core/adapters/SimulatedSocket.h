#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct AdapterChoice;
class I2cMaster;
class SimByteBus;
class SimulatedAdapter;
class SimulatedMicrowireSocket;
class SimulatedSpiSocket;
class MicrowireMaster;
class SpidevMaster;
class SimChip;
struct DeviceEntry;

// The simulators' socket, holding a chip of the type the user chose: an I2C chip on the
// simulated bus, a SPI chip in the SPI socket beside it, a 93Cxx in the 93xx socket. Each chip
// type keeps its contents in its own file (e.g. 24C16.bin, W25Q32.bin), so they outlive the
// program like a real chip's.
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
    // A simulated /dev/spidev0.0 in front of the SPI socket, its node in the socket's folder
    // and a stand-in for the kernel playing the messages on the chip.
    std::shared_ptr<SpidevMaster> spidevMaster(unsigned kilohertz) const;
    // The SPI socket, where the simulated SPI adapters meet the same chip.
    const std::shared_ptr<SimulatedSpiSocket> &spi() const { return spi_; }
    // The 93xx socket on the same pins, and the simulated spidev's Microwire master in front of
    // it (chip select active high, at most 1 MHz).
    const std::shared_ptr<SimulatedMicrowireSocket> &microwire() const { return microwire_; }
    std::shared_ptr<MicrowireMaster> spidevMicrowireMaster(unsigned kilohertz) const;

    // Puts the chip of that type into the socket of its bus (I2C, SPI or 93xx) with the contents
    // it was last saved with (all FF the first time) and the faults its faults file gives it
    // (SimChipFaults). The chip already there stays if it is of that type. An entry meets the
    // part held for its bus (partFor); any flash (spi-flash) is a W25Q32 there, which describes
    // itself by SFDP. Throws std::runtime_error when the simulator has no such chip or a file
    // cannot be read.
    void place(const DeviceEntry &entry);
    // The part of the chip list the socket of its bus holds from now on whatever an entry of
    // that bus names (empty: the entry's own), as Socket= and --socket give it. A 93Cxx named
    // without its organisation takes the entry's (the ORG pin is the adapter's). A part the chip
    // list does not have is the entry's own.
    void hold(const std::string &part);
    const std::string &heldPart() const { return held_; }
    // Whether the held part stands in for an entry of this bus.
    bool holdsFor(const DeviceEntry &entry) const;
    // "SPI socket", "I2C socket", "93xx socket": where the held part is; empty when none is held.
    std::string heldSocket() const;
    // Throws NoBusSideError when the adapter chosen has no bus for the held part.
    void requireHeldBus(const AdapterChoice &choice) const;
    // The part the socket of the entry's bus holds for it, the entry itself unless another is held.
    const DeviceEntry &partFor(const DeviceEntry &entry) const;
    // place() for an I2C chip, which it returns.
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
    enum class Bus { I2c, Spi, Microwire };
    static Bus busOf(const DeviceEntry &entry);
    // The model that stands for the entry in the simulator.
    std::string modelFor(const DeviceEntry &entry) const;

    static std::filesystem::path makeDevRoot(const std::string &bus);
    void noteFaults(const DeviceEntry &entry, const std::string &given);

    std::filesystem::path folder_;
    mutable std::filesystem::path i2cDevRoot_; // the simulated nodes, made on first use
    std::shared_ptr<SimulatedAdapter> adapter_;
    // The simulated spidev node, made on first use.
    std::filesystem::path spidevRoot() const;

    std::shared_ptr<SimulatedSpiSocket> spi_;
    std::shared_ptr<SimulatedMicrowireSocket> microwire_;
    std::string held_;
    Bus heldBus_ = Bus::I2c;
    Bus inUse_ = Bus::I2c;
    std::string faults_;
};
