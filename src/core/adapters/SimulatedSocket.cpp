#include "SimulatedSocket.h"

#include "AdapterChoice.h"
#include "DeviceCatalogue.h"
#include "Microwire93Type.h"
#include "NoBusSideError.h"
#include "SimChipFaults.h"
#include "SimI2cDevMaster.h"
#include "SimSpidevMaster.h"
#include "SimulatedAdapter.h"
#include "SimulatedMicrowireSocket.h"
#include "SpidevMicrowireMaster.h"
#include "SimulatedSpiSocket.h"
#include "UserFolders.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

std::filesystem::path SimulatedSocket::defaultFolder()
{
    return std::filesystem::path(UserFolders::dataHome()) / "kavlet";
}

SimulatedSocket::SimulatedSocket(std::filesystem::path folder)
    : folder_(std::move(folder)), adapter_(std::make_shared<SimulatedAdapter>()),
      spi_(std::make_shared<SimulatedSpiSocket>(folder_)), microwire_(std::make_shared<SimulatedMicrowireSocket>(folder_))
{
}

void SimulatedSocket::place(const DeviceEntry &entry)
{
    if (entry.spi) {
        spi_->insert(modelFor(entry));
        noteFaults(entry, SimChipFaults::applyToSpi(faultsFileFor(entry), spi_->contact(), spi_->intruder()));
    } else if (entry.microwire) {
        const DeviceEntry &part = partFor(entry);
        MicrowireSocketFaults socket;
        noteFaults(entry, SimChipFaults::applyToMicrowire(faultsFileFor(entry), microwire_->contact(),
                                                          microwire_->intruder(), socket));
        microwire_->insert(part.name, part.microwire->size,
                           socket.orgBits ? socket.orgBits : part.microwire->wordBits);
        microwire_->setMissing(socket.missing);
    } else {
        insert(entry);
    }
    inUse_ = busOf(entry);
}

void SimulatedSocket::noteFaults(const DeviceEntry &entry, const std::string &given)
{
    faults_ = given.empty() ? "" : given + " (from '" + faultsFileFor(entry).string() + "')";
}

SimChip &SimulatedSocket::insert(const DeviceEntry &entry)
{
    if (entry.spi || entry.microwire)
        throw std::logic_error("insert() takes I2C chips; place() any chip");
    const std::string &name = partFor(entry).name;
    SimChip *present = adapter_->chip();
    if (present && name == present->name())
        return *present;
    std::unique_ptr<SimChip> chip;
    try {
        chip = SimChip::create(name);
    } catch (const std::invalid_argument &) {
        throw std::runtime_error("the simulator has no chip " + name);
    }
    chip->load(fileFor(entry));
    noteFaults(entry, SimChipFaults::apply(faultsFileFor(entry), *chip));
    return *adapter_->insertChip(std::move(chip));
}

SimulatedSocket::Bus SimulatedSocket::busOf(const DeviceEntry &entry)
{
    return entry.spi ? Bus::Spi : entry.microwire ? Bus::Microwire : Bus::I2c;
}

void SimulatedSocket::hold(const std::string &part)
{
    // The list's spelling, so the part keeps one file whatever case it was given in.
    const DeviceEntry *named = DeviceCatalogue::findByName(part);
    const bool microwire = named ? named->microwire != nullptr : Microwire93Type::isPartName(part);
    held_ = named ? named->name : microwire ? part : std::string();
    if (!named) {
        for (char &c : held_)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    heldBus_ = named ? busOf(*named) : Bus::Microwire;
}

bool SimulatedSocket::holdsFor(const DeviceEntry &entry) const
{
    return !held_.empty() && busOf(entry) == heldBus_;
}

std::string SimulatedSocket::heldSocket() const
{
    if (held_.empty())
        return {};
    return heldBus_ == Bus::Spi ? "SPI socket" : heldBus_ == Bus::Microwire ? "93xx socket" : "I2C socket";
}

void SimulatedSocket::requireHeldBus(const AdapterChoice &choice) const
{
    if (held_.empty())
        return;
    try {
        if (heldBus_ == Bus::Spi)
            choice.spiSide();
        else if (heldBus_ == Bus::Microwire)
            choice.requireMicrowireSide();
        else
            choice.requireI2cSide();
    } catch (const NoBusSideError &error) {
        throw NoBusSideError("the socket cannot hold a " + held_ + " (the socket setting): " + error.what());
    }
}

const DeviceEntry &SimulatedSocket::partFor(const DeviceEntry &entry) const
{
    if (!holdsFor(entry))
        return entry;
    if (const DeviceEntry *named = DeviceCatalogue::findByName(held_))
        return *named;
    // A 93Cxx named without its organisation: the ORG pin sets it, as for the entry.
    return DeviceCatalogue::findMicrowire(held_, entry.microwire->wordBits);
}

std::string SimulatedSocket::modelFor(const DeviceEntry &entry) const
{
    const DeviceEntry &part = partFor(entry);
    return part.spi && !part.flash && !part.spiEeprom ? "W25Q32" : part.name;
}

std::shared_ptr<SimByteBus> SimulatedSocket::bus() const
{
    return adapter_->bus();
}

SimulatedSocket::~SimulatedSocket()
{
    std::error_code ignored;
    if (!i2cDevRoot_.empty())
        std::filesystem::remove_all(i2cDevRoot_, ignored);
}

std::shared_ptr<I2cMaster> SimulatedSocket::i2cDevMaster() const
{
    if (i2cDevRoot_.empty())
        i2cDevRoot_ = makeDevRoot("I2C");
    const std::filesystem::path &root = i2cDevRoot_;
    return std::make_shared<SimI2cDevMaster>(bus(), SimI2cDevKernel::kDesignWare, 0, root / "dev", root / "sys");
}

// Beside the simulated I2C bus's node, out of the data folder, which may be read-only.
std::filesystem::path SimulatedSocket::spidevRoot() const
{
    if (i2cDevRoot_.empty())
        i2cDevRoot_ = makeDevRoot("SPI");
    std::ofstream node(i2cDevRoot_ / "dev/spidev0.0", std::ios::app);
    if (!node)
        throw std::runtime_error("cannot set up the simulated SPI bus in '" + i2cDevRoot_.string() + "'");
    return i2cDevRoot_;
}

std::shared_ptr<SpidevMaster> SimulatedSocket::spidevMaster(unsigned kilohertz) const
{
    const std::filesystem::path root = spidevRoot();
    auto master = std::make_shared<SimSpidevMaster>(SimSpidevKernel::Options{}, 0, 0, kilohertz, root / "dev",
                                                    root / "sys");
    master->kernel().insert(spi_);
    master->open();
    return master;
}

std::shared_ptr<MicrowireMaster> SimulatedSocket::spidevMicrowireMaster(unsigned kilohertz) const
{
    const std::filesystem::path root = spidevRoot();
    auto spi = std::make_shared<SimSpidevMaster>(SimSpidevKernel::Options{}, 0, 0,
                                                 std::min(kilohertz, SpidevMicrowireMaster::kMaxKilohertz), root / "dev",
                                                 root / "sys", true);
    spi->kernel().insertMicrowire(microwire_);
    return std::make_shared<SpidevMicrowireMaster>(spi);
}

// The I2C node and its sysfs name in a fresh private folder, whole or not at all; bus: the one
// it is made for, to name in a failure.
std::filesystem::path SimulatedSocket::makeDevRoot(const std::string &bus)
{
    const char *tmp = std::getenv("TMPDIR");
    const std::string parent = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = parent + "/kavlet-i2c-dev-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot set up the simulated " + bus + " bus: cannot make a folder in '" + parent
                                 + "': " + std::strerror(errno));
    const std::filesystem::path root = pattern;
    const std::filesystem::path device = root / "sys/bus/i2c/devices/i2c-0";
    std::error_code error;
    std::filesystem::create_directories(root / "dev", error);
    if (!error)
        std::filesystem::create_directories(device, error);
    std::ofstream(root / "dev/i2c-0").close();
    std::ofstream name(device / "name");
    name << "Kavlet simulated I2C adapter\n";
    name.close();
    if (error || !name) {
        const std::string reason = error ? error.message() : "its files cannot be written";
        std::filesystem::remove_all(root, error);
        throw std::runtime_error("cannot set up the simulated " + bus + " bus in '" + root.string() + "': " + reason);
    }
    return root;
}

void SimulatedSocket::reload() const
{
    if (inUse_ == Bus::Spi)
        spi_->reload();
    else if (inUse_ == Bus::Microwire)
        microwire_->reload();
    else if (SimChip *chip = adapter_->chip())
        chip->load(folder_ / (std::string(chip->name()) + ".bin"));
}

void SimulatedSocket::save() const
{
    if (inUse_ == Bus::Spi)
        spi_->save();
    else if (inUse_ == Bus::Microwire)
        microwire_->save();
    else if (const SimChip *chip = adapter_->chip())
        chip->save(folder_ / (std::string(chip->name()) + ".bin"));
}

std::filesystem::path SimulatedSocket::fileFor(const DeviceEntry &entry) const
{
    return folder_ / (modelFor(entry) + ".bin");
}

std::filesystem::path SimulatedSocket::faultsFileFor(const DeviceEntry &entry) const
{
    return folder_ / (entry.name + ".faults");
}
