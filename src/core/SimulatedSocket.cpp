#include "SimulatedSocket.h"

#include "DeviceCatalogue.h"
#include "SimulatedAdapter.h"
#include "UserFolders.h"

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
    const EepromType *type = EepromTypes::find(entry.name);
    if (!type)
        throw std::runtime_error("the simulator has no chip " + entry.name);
    SimChip *present = adapter_->chip();
    if (present && &present->type() == type)
        return *present;
    auto chip = SimChip::create(*type);
    chip->load(fileFor(entry));
    return *adapter_->insertChip(std::move(chip));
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
