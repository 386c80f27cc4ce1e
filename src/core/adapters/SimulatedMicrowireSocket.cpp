#include "SimulatedMicrowireSocket.h"

#include "SimMicrowireEeprom.h"

SimulatedMicrowireSocket::SimulatedMicrowireSocket(std::filesystem::path folder) : folder_(std::move(folder))
{
}

SimulatedMicrowireSocket::~SimulatedMicrowireSocket() = default;

void SimulatedMicrowireSocket::insert(const std::string &name, uint32_t size, unsigned wordBits)
{
    if (part_ && name == name_ && part_->sheet().wordBits == wordBits)
        return;
    auto part = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(size, wordBits), supplyMillivolts_);
    part->load(folder_ / (name + ".bin"));
    part_ = std::move(part);
    name_ = name;
}

void SimulatedMicrowireSocket::setSupply(unsigned millivolts)
{
    supplyMillivolts_ = millivolts;
    if (part_) {
        const SimMicrowireSheet sheet = part_->sheet();
        part_.reset();
        insert(std::string(name_), sheet.size, sheet.wordBits);
    }
}

void SimulatedMicrowireSocket::reload()
{
    if (part_)
        part_->load(file());
}

void SimulatedMicrowireSocket::save() const
{
    if (part_)
        part_->save(file());
}

void SimulatedMicrowireSocket::setSelect(bool high)
{
    if (part_ && !missing_)
        part_->setSelect(high);
}

void SimulatedMicrowireSocket::clockRise(bool dataIn)
{
    if (part_ && !missing_)
        part_->clockRise(dataIn);
}

bool SimulatedMicrowireSocket::dataOut() const
{
    if (!part_ || missing_)
        return true;
    if (++samples_ % 8 == 0)
        intruder_.byteSent(part_->memory());
    return contact_.carryBit(part_->dataOut());
}

void SimulatedMicrowireSocket::elapse(std::chrono::nanoseconds time)
{
    if (part_)
        part_->elapse(time);
}
