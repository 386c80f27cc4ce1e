#include "SimulatedAdapter.h"

SimulatedAdapter::SimulatedAdapter(uint16_t base, std::shared_ptr<SimByteBus> bus)
    : base_(base), bus_(std::move(bus)), slave_(*bus_)
{
}

uint8_t SimulatedAdapter::read(uint16_t address)
{
    uint8_t value = kFloatingBus;
    if (address == base_)
        value = data_;
    else if (address == static_cast<uint16_t>(base_ + 1))
        value = static_cast<uint8_t>(kStatusIdle | (busSda() ? 0x10 : 0));
    else if (address == static_cast<uint16_t>(base_ + 2))
        value = control_;
    record(SimPortAccess::Kind::Read, address, value);
    bus_->advance(static_cast<uint64_t>(kAccessTime.count()));
    return value;
}

void SimulatedAdapter::write(uint16_t address, uint8_t value)
{
    const bool oldScl = scl();
    const bool oldSda = masterSda();
    if (address == base_)
        data_ = value;
    else if (address == static_cast<uint16_t>(base_ + 2))
        control_ = value;
    if (scl() != oldScl || masterSda() != oldSda)
        linesChanged();
    record(SimPortAccess::Kind::Write, address, value);
    bus_->advance(static_cast<uint64_t>(kAccessTime.count()));
}

SimChip *SimulatedAdapter::insertChip(const std::string &name)
{
    return insertChip(SimChip::create(name));
}

SimChip *SimulatedAdapter::insertChip(std::unique_ptr<SimChip> chip)
{
    slave_.reset();
    return bus_->insertChip(std::move(chip));
}

void SimulatedAdapter::linesChanged()
{
    slave_.onMaster(scl(), masterSda());
    recorder_.recordLines(scl(), busSda(), bus_->nowUs());
}

void SimulatedAdapter::record(SimPortAccess::Kind kind, uint16_t address, uint8_t value)
{
    if (recorder_.enabled())
        recorder_.recordAccess({kind, address, value, chipSda(), bus_->nowUs()});
}
