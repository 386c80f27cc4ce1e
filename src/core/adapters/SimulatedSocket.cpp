#include "SimulatedSocket.h"

#include "DeviceCatalogue.h"
#include "SimChipFaults.h"
#include "SimI2cDevMaster.h"
#include "SimSpidevMaster.h"
#include "SimulatedAdapter.h"
#include "SimulatedMicrowireSocket.h"
#include "SpidevMicrowireMaster.h"
#include "SimulatedSpiSocket.h"
#include "SpiChipTable.h"
#include "UserFolders.h"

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
        MicrowireSocketFaults socket;
        noteFaults(entry, SimChipFaults::applyToMicrowire(faultsFileFor(entry), microwire_->contact(),
                                                          microwire_->intruder(), socket));
        microwire_->insert(entry.name, entry.microwire->size,
                           socket.orgBits ? socket.orgBits : entry.microwire->wordBits);
        microwire_->setMissing(socket.missing);
    } else {
        insert(entry);
    }
    inUse_ = entry.spi ? Bus::Spi : entry.microwire ? Bus::Microwire : Bus::I2c;
}

void SimulatedSocket::noteFaults(const DeviceEntry &entry, const std::string &given)
{
    faults_ = given.empty() ? "" : given + " (from '" + faultsFileFor(entry).string() + "')";
}

SimChip &SimulatedSocket::insert(const DeviceEntry &entry)
{
    if (entry.spi || entry.microwire)
        throw std::logic_error("insert() takes I2C chips; place() any chip");
    SimChip *present = adapter_->chip();
    if (present && entry.name == present->name())
        return *present;
    std::unique_ptr<SimChip> chip;
    try {
        chip = SimChip::create(entry.name);
    } catch (const std::invalid_argument &) {
        throw std::runtime_error("the simulator has no chip " + entry.name);
    }
    chip->load(fileFor(entry));
    noteFaults(entry, SimChipFaults::apply(faultsFileFor(entry), *chip));
    return *adapter_->insertChip(std::move(chip));
}

void SimulatedSocket::holdInSpiSocket(const std::string &part)
{
    // The table's spelling, so the part keeps one file whatever case it was given in.
    const SpiFlashType *flash = SpiChipTable::flashByName(part);
    const Spi25Type *eeprom = SpiChipTable::eepromByName(part);
    spiPart_ = flash ? flash->name : eeprom ? eeprom->name : std::string();
}

std::string SimulatedSocket::spiPartFor(const DeviceEntry &entry) const
{
    if (!spiPart_.empty())
        return spiPart_;
    return entry.flash || entry.spiEeprom ? entry.name : "W25Q32";
}

std::string SimulatedSocket::modelFor(const DeviceEntry &entry) const
{
    return entry.spi ? spiPartFor(entry) : entry.name;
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
