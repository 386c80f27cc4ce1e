#include "SimChip.h"

#include "SimMemoryFile.h"

#include <algorithm>


std::unique_ptr<SimChip> SimChip::create(const std::string &name)
{
    return std::make_unique<SimChip>(SimChipSheet::byName(name));
}

SimChip::SimChip(const SimChipSheet &sheet)
    : sheet_(&sheet), memory_(sheet.size, 0xFF), writeCycle_(sheet.writeCycle)
{
}

void SimChip::fill(uint8_t value)
{
    std::fill(memory_.begin(), memory_.end(), value);
}

void SimChip::setStuckBits(uint32_t address, uint8_t mask, uint8_t level)
{
    if (address >= memory_.size())
        throw std::out_of_range("no cell " + std::to_string(address) + " on a " + name());
    stuck_[address] = {mask, static_cast<uint8_t>(level & mask)};
}

void SimChip::load(const std::filesystem::path &path)
{
    SimMemoryFile::load(path, memory_, name());
}

void SimChip::save(const std::filesystem::path &path) const
{
    SimMemoryFile::save(path, memory_);
}

bool SimChip::decodes(uint8_t control, uint32_t &block) const
{
    const uint8_t address = control >> 1;
    return (address & 0x78) == 0x50 && sheet_->decodes(address & 0x07, pins_, block);
}

void SimChip::start()
{
    pending_.clear();
    addressBytesTaken_ = 0;
}

bool SimChip::select(uint8_t control, uint64_t nowUs)
{
    // A line held low reads as an acknowledge at every address, and carries nothing to the chip.
    if (lineHeldLow())
        return true;
    uint32_t block = 0;
    if (neverAcknowledge_ || busyAt(nowUs) || !decodes(control, block))
        return false;
    block_ = block;
    addressBytesTaken_ = 0;
    if (control & 1)
        pointer_ = block_ * sheet_->blockSize() + pointer_ % sheet_->blockSize();
    return true;
}

bool SimChip::receive(uint8_t value)
{
    if (lineHeldLow())
        return true;
    if (addressBytesTaken_ < sheet_->addressBytes) {
        word_ = (addressBytesTaken_ == 0 ? 0 : word_ << 8) | value;
        if (++addressBytesTaken_ == sheet_->addressBytes) {
            pointer_ = (block_ * sheet_->blockSize() + word_) % static_cast<uint32_t>(memory_.size());
            pending_.clear();
        }
        return true;
    }
    pending_.emplace_back(pointer_, value);
    const uint32_t page = sheet_->pageSize;
    pointer_ = pointer_ - pointer_ % page + (pointer_ + 1) % page;
    return true;
}

uint8_t SimChip::transmit()
{
    const uint8_t value = memory_[pointer_];
    const uint32_t span = sheet_->readStaysInBlock ? sheet_->blockSize() : static_cast<uint32_t>(memory_.size());
    pointer_ = pointer_ - pointer_ % span + (pointer_ + 1) % span;
    intruder_.byteSent(memory_);
    return contact_.carry(value);
}

void SimChip::stop(uint64_t nowUs)
{
    if (pending_.empty())
        return;
    if (!writeProtected_) {
        for (const auto &[address, value] : pending_) {
            const auto stuck = stuck_.find(address);
            memory_[address] = stuck == stuck_.end()
                                   ? value
                                   : static_cast<uint8_t>((value & ~stuck->second.first) | stuck->second.second);
        }
    }
    busyUntilUs_ = nowUs + static_cast<uint64_t>(writeCycle_.count());
    ++writeCycles_;
    pending_.clear();
}
