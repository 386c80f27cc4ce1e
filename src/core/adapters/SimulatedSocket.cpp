#include "SimulatedSocket.h"

#include "DeviceCatalogue.h"
#include "SimI2cDevMaster.h"
#include "SimSpidevMaster.h"
#include "SimulatedAdapter.h"
#include "SimulatedSpiSocket.h"
#include "UserFolders.h"

#include <fstream>
#include <stdexcept>

std::filesystem::path SimulatedSocket::defaultFolder()
{
    return std::filesystem::path(UserFolders::dataHome()) / "kavlet";
}

SimulatedSocket::SimulatedSocket(std::filesystem::path folder)
    : folder_(std::move(folder)), adapter_(std::make_shared<SimulatedAdapter>()),
      spi_(std::make_shared<SimulatedSpiSocket>(folder_))
{
}

void SimulatedSocket::place(const DeviceEntry &entry)
{
    if (entry.spi)
        spi_->insert(modelFor(entry));
    else
        insert(entry);
    spiInUse_ = entry.spi;
}

SimChip &SimulatedSocket::insert(const DeviceEntry &entry)
{
    if (entry.spi)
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
    return *adapter_->insertChip(std::move(chip));
}

std::string SimulatedSocket::modelFor(const DeviceEntry &entry)
{
    return entry.spi && !entry.flash && !entry.spiEeprom ? "W25Q32" : entry.name;
}

std::shared_ptr<SimByteBus> SimulatedSocket::bus() const
{
    return adapter_->bus();
}

std::shared_ptr<I2cMaster> SimulatedSocket::i2cDevMaster() const
{
    const std::filesystem::path root = folder_ / "i2c-dev";
    const std::filesystem::path device = root / "sys/bus/i2c/devices/i2c-0";
    std::filesystem::create_directories(root / "dev");
    std::filesystem::create_directories(device);
    std::ofstream(root / "dev/i2c-0", std::ios::app).close();
    std::ofstream(device / "name") << "Kavlet simulated I2C adapter\n";
    return std::make_shared<SimI2cDevMaster>(bus(), SimI2cDevKernel::kDesignWare, 0, root / "dev", root / "sys");
}

std::shared_ptr<SpidevMaster> SimulatedSocket::spidevMaster(unsigned kilohertz) const
{
    const std::filesystem::path root = folder_ / "spidev";
    std::filesystem::create_directories(root / "dev");
    std::ofstream(root / "dev/spidev0.0", std::ios::app).close();
    auto master = std::make_shared<SimSpidevMaster>(SimSpidevKernel::Options{}, 0, 0, kilohertz, root / "dev",
                                                    root / "sys");
    master->kernel().insert(spi_);
    master->open();
    return master;
}

void SimulatedSocket::reload() const
{
    if (spiInUse_)
        spi_->reload();
    else if (SimChip *chip = adapter_->chip())
        chip->load(folder_ / (std::string(chip->name()) + ".bin"));
}

void SimulatedSocket::save() const
{
    if (spiInUse_)
        spi_->save();
    else if (const SimChip *chip = adapter_->chip())
        chip->save(folder_ / (std::string(chip->name()) + ".bin"));
}

std::filesystem::path SimulatedSocket::fileFor(const DeviceEntry &entry) const
{
    return folder_ / (modelFor(entry) + ".bin");
}
