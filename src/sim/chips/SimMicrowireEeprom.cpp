#include "SimMicrowireEeprom.h"

#include "SimMemoryFile.h"

namespace {

constexpr unsigned kRead = 0b10, kWrite = 0b01, kErase = 0b11;
constexpr unsigned kEnable = 0b11, kDisable = 0b00, kEraseAll = 0b10, kWriteAll = 0b01;

} // namespace

SimMicrowireEeprom::SimMicrowireEeprom(SimMicrowireSheet sheet, unsigned supplyMillivolts)
    : sheet_(std::move(sheet)), supplyMillivolts_(supplyMillivolts), memory_(sheet_.size, 0xFF)
{
}

void SimMicrowireEeprom::load(const std::filesystem::path &path)
{
    SimMemoryFile::load(path, memory_, sheet_.name);
}

void SimMicrowireEeprom::save(const std::filesystem::path &path) const
{
    SimMemoryFile::save(path, memory_);
}

uint32_t SimMicrowireEeprom::word(uint32_t address) const
{
    if (sheet_.wordBits == 8)
        return memory_[address];
    return uint32_t(memory_[2 * address]) << 8 | memory_[2 * address + 1];
}

void SimMicrowireEeprom::setWord(uint32_t address, uint32_t value)
{
    if (sheet_.wordBits == 8) {
        memory_[address] = static_cast<uint8_t>(value);
        return;
    }
    memory_[2 * address] = static_cast<uint8_t>(value >> 8);
    memory_[2 * address + 1] = static_cast<uint8_t>(value);
}

void SimMicrowireEeprom::setSelect(bool high)
{
    if (high == selected_)
        return;
    selected_ = high;
    if (!high) {
        if (state_ == State::Done && pending_ != Pending::None)
            startCycle();
        pending_ = Pending::None;
        state_ = State::WaitStart;
        showsStatus_ = false;
        dataOut_ = true;
        return;
    }
    state_ = State::WaitStart;
    showsStatus_ = statusPending_;
    dataOut_ = showsStatus_ ? !busy() : true;
}

void SimMicrowireEeprom::elapse(std::chrono::nanoseconds time)
{
    now_ += static_cast<uint64_t>(time.count());
    if (showsStatus_)
        dataOut_ = !busy();
}

void SimMicrowireEeprom::clockRise(bool dataIn)
{
    if (lastRiseNs_ && now_ - *lastRiseNs_ < static_cast<uint64_t>(sheet_.clockPeriodMin.count()))
        faults_.push_back("clock edges " + std::to_string(now_ - *lastRiseNs_) + " ns apart, under the part's "
                          + std::to_string(sheet_.clockPeriodMin.count()) + " ns");
    lastRiseNs_ = now_;
    if (!selected_)
        return;
    if (busy()) {
        if (dataIn && state_ == State::WaitStart) {
            faults_.push_back("an instruction during the write cycle, not heard");
            state_ = State::Done;
        }
        return;
    }
    switch (state_) {
    case State::WaitStart:
        if (!dataIn)
            return;
        state_ = State::Instruction;
        bits_ = 0;
        opcode_ = 0;
        address_ = 0;
        showsStatus_ = statusPending_ = false;
        dataOut_ = true;
        return;
    case State::Instruction:
        if (bits_ < 2)
            opcode_ = opcode_ << 1 | dataIn;
        else
            address_ = address_ << 1 | dataIn;
        if (++bits_ == 2 + sheet_.addressBits)
            decode();
        return;
    case State::Data:
        data_ = data_ << 1 | dataIn;
        if (++bits_ == sheet_.wordBits) {
            state_ = State::Done;
            pending_ = afterData_;
        }
        return;
    case State::Reading:
        nextReadBit();
        return;
    case State::Done:
        if (pending_ != Pending::None)
            faults_.push_back("a clock after the last bit of a programming instruction cancels it");
        pending_ = Pending::None;
        return;
    }
}

void SimMicrowireEeprom::decode()
{
    const uint32_t words = sheet_.size / (sheet_.wordBits / 8);
    const unsigned code = address_ >> (sheet_.addressBits - 2);
    address_ &= words - 1; // the top bit of 93C56 and 93C76 is "don't care"
    state_ = State::Done;
    data_ = 0;
    bits_ = 0;
    switch (opcode_) {
    case kRead:
        state_ = State::Reading;
        readBit_ = -1;
        dataOut_ = false; // the dummy 0
        return;
    case kWrite:
        state_ = State::Data;
        afterData_ = Pending::Write;
        return;
    case kErase:
        pending_ = Pending::Erase;
        return;
    default:
        if (code == kEnable)
            enabled_ = true;
        else if (code == kDisable)
            enabled_ = false;
        else if (code == kEraseAll)
            pending_ = Pending::EraseAll;
        else if (code == kWriteAll) {
            state_ = State::Data;
            afterData_ = Pending::WriteAll;
        }
        return;
    }
}

void SimMicrowireEeprom::nextReadBit()
{
    if (++readBit_ == int(sheet_.wordBits)) {
        readBit_ = 0;
        address_ = (address_ + 1) % (sheet_.size / (sheet_.wordBits / 8));
    }
    dataOut_ = (word(address_) >> (sheet_.wordBits - 1 - readBit_)) & 1;
}

void SimMicrowireEeprom::startCycle()
{
    if (!enabled_)
        return;
    const bool bulk = pending_ == Pending::EraseAll || pending_ == Pending::WriteAll;
    if (bulk && supplyMillivolts_ < sheet_.bulkMinMillivolts) {
        faults_.push_back("ERAL or WRAL below its supply, not carried out");
        return;
    }
    const uint32_t ones = (1u << sheet_.wordBits) - 1;
    std::chrono::microseconds cycle = sheet_.writeCycle;
    switch (pending_) {
    case Pending::Write: setWord(address_, data_); break;
    case Pending::Erase: setWord(address_, ones); break;
    case Pending::EraseAll:
        std::fill(memory_.begin(), memory_.end(), 0xFF);
        cycle = sheet_.eraseAllCycle;
        break;
    case Pending::WriteAll:
        for (uint32_t address = 0; address < sheet_.size / (sheet_.wordBits / 8); ++address)
            setWord(address, data_);
        cycle = sheet_.writeAllCycle;
        break;
    case Pending::None: return;
    }
    busyUntil_ = now_ + static_cast<uint64_t>(std::chrono::nanoseconds(cycle).count());
    ++writeCycles_;
    statusPending_ = true;
}
