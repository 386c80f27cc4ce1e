#include "SimulatedAdapter.h"

SimulatedAdapter::SimulatedAdapter(uint16_t base) : base_(base)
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
    nowUs_ += kAccessTime.count();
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
    nowUs_ += kAccessTime.count();
}

SimChip *SimulatedAdapter::insertChip(SimChipType type)
{
    return insertChip(SimChip::create(type));
}

SimChip *SimulatedAdapter::insertChip(std::unique_ptr<SimChip> chip)
{
    chip_ = std::move(chip);
    slave_.setChip(chip_.get());
    return chip_.get();
}

void SimulatedAdapter::linesChanged()
{
    slave_.onMaster(scl(), masterSda(), nowUs_);
    recorder_.recordLines(scl(), busSda(), nowUs_);
}

void SimulatedAdapter::record(SimPortAccess::Kind kind, uint16_t address, uint8_t value)
{
    if (recorder_.enabled())
        recorder_.recordAccess({kind, address, value, chipSda(), nowUs_});
}
