#include "SimulatedSocket.h"

#include "DeviceCatalogue.h"
#include "SimChipFaults.h"
#include "SimI2cDevMaster.h"
#include "SimulatedAdapter.h"
#include "UserFolders.h"

#include <fstream>
#include <stdexcept>

std::filesystem::path SimulatedSocket::defaultFolder()
{
    return std::filesystem::path(UserFolders::dataHome()) / "kavlet";
}

SimulatedSocket::SimulatedSocket(std::filesystem::path folder)
    : folder_(std::move(folder)), adapter_(std::make_shared<SimulatedAdapter>())
{
}

SimChip &SimulatedSocket::insert(const DeviceEntry &entry)
{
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
    const std::string given = SimChipFaults::apply(faultsFileFor(entry), *chip);
    faults_ = given.empty() ? "" : given + " (from '" + faultsFileFor(entry).string() + "')";
    return *adapter_->insertChip(std::move(chip));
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

void SimulatedSocket::reload() const
{
    if (SimChip *chip = adapter_->chip())
        chip->load(folder_ / (std::string(chip->name()) + ".bin"));
}

void SimulatedSocket::save() const
{
    if (const SimChip *chip = adapter_->chip())
        chip->save(folder_ / (std::string(chip->name()) + ".bin"));
}

std::filesystem::path SimulatedSocket::fileFor(const DeviceEntry &entry) const
{
    return folder_ / (entry.name + ".bin");
}

std::filesystem::path SimulatedSocket::faultsFileFor(const DeviceEntry &entry) const
{
    return folder_ / (entry.name + ".faults");
}
