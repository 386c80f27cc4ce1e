#include "SimSpiEeprom.h"

#include "SimMemoryFile.h"

namespace {

constexpr uint8_t kWip = 0x01, kWel = 0x02, kWpen = 0x80, kBp = 0x0C;
constexpr uint8_t kRead = 0x03, kWrite = 0x02, kWriteEnable = 0x06, kWriteDisable = 0x04;
constexpr uint8_t kReadStatus = 0x05, kWriteStatus = 0x01, kA8 = 0x08;

} // namespace

SimSpiEeprom::SimSpiEeprom(const SimSpiEepromSheet &sheet) : sheet_(sheet), memory_(sheet.size, 0xFF)
{
}

uint8_t SimSpiEeprom::status() const
{
    const uint8_t unused = sheet_.wpen ? 0x70 : 0xF0;
    return static_cast<uint8_t>(status_ | unused | (busy() ? kWip : 0));
}

void SimSpiEeprom::setStatus(uint8_t value)
{
    const uint8_t writable = sheet_.wpen ? kBp | kWpen : kBp;
    status_ = static_cast<uint8_t>((status_ & ~writable) | (value & writable));
}

bool SimSpiEeprom::isInstruction(uint8_t base) const
{
    const uint8_t instruction = command_.at(0);
    return instruction == base || (sheet_.a8InInstruction && instruction == (base | kA8));
}

int SimSpiEeprom::addressOf() const
{
    if (!isInstruction(kRead) && !isInstruction(kWrite))
        return -1;
    uint32_t address = (command_[0] & kA8) && sheet_.a8InInstruction ? 1 : 0;
    for (unsigned i = 1; i <= sheet_.addressBytes; ++i)
        address = address << 8 | command_.at(i);
    return static_cast<int>(address % sheet_.size);
}

bool SimSpiEeprom::protectedAddress(uint32_t address) const
{
    // BP1-BP0: none, the upper quarter, the upper half, all.
    switch ((status_ & kBp) >> 2) {
    case 1: return address >= sheet_.size / 4 * 3;
    case 2: return address >= sheet_.size / 2;
    case 3: return true;
    default: return false;
    }
}

void SimSpiEeprom::load(const std::filesystem::path &path)
{
    SimMemoryFile::load(path, memory_, sheet_.name);
}

void SimSpiEeprom::save(const std::filesystem::path &path) const
{
    SimMemoryFile::save(path, memory_);
}

void SimSpiEeprom::select()
{
    selected_ = true;
    ignoring_ = false;
    command_.clear();
    length_ = 0;
}

uint8_t SimSpiEeprom::exchange(uint8_t mosi)
{
    if (!selected_)
        return 0xFF;
    const std::size_t index = length_++;
    if (index == 0 && busy() && mosi != kReadStatus)
        ignoring_ = true;
    // A long read keeps only its header; its answers run from the address on.
    if (ignoring_ || index < 1u + sheet_.addressBytes || !isInstruction(kRead))
        command_.push_back(mosi);
    else
        return memory_[(addressOf() + index - 1 - sheet_.addressBytes) % sheet_.size];
    if (ignoring_)
        return 0xFF;
    if (index > 0 && command_[0] == kReadStatus)
        return status();
    return 0xFF;
}

void SimSpiEeprom::deselect()
{
    if (!selected_)
        return;
    selected_ = false;
    if (ignoring_ || command_.empty())
        return;
    const uint8_t instruction = command_[0];
    const bool enabled = status_ & kWel;
    if (instruction == kWriteEnable && command_.size() == 1) {
        status_ |= kWel;
    } else if (instruction == kWriteDisable && command_.size() == 1) {
        status_ &= ~kWel;
    } else if (instruction == kWriteStatus && command_.size() >= 2 && enabled) {
        const bool locked = sheet_.wpen && (status_ & kWpen) && wpLow_;
        if (!locked)
            pendingStatus_ = command_[1];
        if (!locked || lockedWriteEndsCycle_)
            startCycle();
    } else if (isInstruction(kWrite) && command_.size() > 1u + sheet_.addressBytes && enabled) {
        write();
    }
}

void SimSpiEeprom::write()
{
    const uint32_t start = static_cast<uint32_t>(addressOf());
    const uint32_t page = start - start % sheet_.pageSize;
    const std::size_t dataAt = 1 + sheet_.addressBytes;
    const std::size_t count = command_.size() - dataAt;
    // Nothing is written when any byte falls in a protected block.
    for (std::size_t i = 0; i < count && i < sheet_.pageSize; ++i) {
        if (protectedAddress(page + (start - page + i) % sheet_.pageSize))
            return;
    }
    for (std::size_t i = 0; i < count; ++i)
        memory_[page + (start - page + i) % sheet_.pageSize] = command_[dataAt + i];
    startCycle();
}

void SimSpiEeprom::startCycle()
{
    busyUntil_ = now_ + static_cast<uint64_t>(sheet_.writeCycle.count()) * 1000;
    cycling_ = true;
    ++writeCycles_;
}

void SimSpiEeprom::elapse(std::chrono::nanoseconds time)
{
    now_ += static_cast<uint64_t>(time.count());
    if (cycling_ && now_ >= busyUntil_) {
        cycling_ = false;
        status_ &= ~kWel;
        if (pendingStatus_ >= 0)
            setStatus(static_cast<uint8_t>(pendingStatus_));
        pendingStatus_ = -1;
    }
}
