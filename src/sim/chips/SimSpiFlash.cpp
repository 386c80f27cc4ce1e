#include "SimSpiFlash.h"

#include "SimMemoryFile.h"

#include <algorithm>

namespace {

constexpr uint8_t kWip = 0x01, kWel = 0x02, kSrwd = 0x80, kTb = 0x20;
constexpr uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05, kWriteStatus = 0x01;
constexpr uint8_t kReadId = 0x9F, kReadSfdp = 0x5A, kRead = 0x03, kRead4 = 0x13;
constexpr uint8_t kProgram = 0x02, kProgram4 = 0x12, kChipErase = 0xC7, kChipEraseToo = 0x60;
constexpr uint8_t kEnterFourByte = 0xB7, kExitFourByte = 0xE9;
// Opcode and address bytes kept of any command; a program keeps its data too.
constexpr std::size_t kHeaderKept = 5;

} // namespace

std::unique_ptr<SimSpiFlash> SimSpiFlash::create(const std::string &name)
{
    return std::make_unique<SimSpiFlash>(SimSpiFlashSheet::byName(name));
}

SimSpiFlash::SimSpiFlash(const SimSpiFlashSheet &sheet)
    : sheet_(sheet), memory_(sheet.size, 0xFF), sfdp_(sheet.sfdp())
{
}

uint8_t SimSpiFlash::status() const
{
    return static_cast<uint8_t>(status_ | (busy() ? kWip : 0));
}

void SimSpiFlash::setStatus(uint8_t value)
{
    status_ = static_cast<uint8_t>((status_ & ~sheet_.statusWritable) | (value & sheet_.statusWritable));
}

unsigned SimSpiFlash::addressBytesOf(uint8_t opcode) const
{
    const SimSpiFlashSheet::Erase *erase = eraseOf(opcode);
    if (sheet_.fourByteOpcodes && (opcode == kRead4 || opcode == kProgram4 || (erase && erase->opcode != opcode)))
        return 4;
    if (opcode == kRead || opcode == kProgram || erase)
        return fourByteMode_ ? 4 : sheet_.addressBytes;
    return 0;
}

bool SimSpiFlash::isProgram(uint8_t opcode) const
{
    return opcode == kProgram || (sheet_.fourByteOpcodes && opcode == kProgram4);
}

const SimSpiFlashSheet::Erase *SimSpiFlash::eraseOf(uint8_t opcode) const
{
    for (const SimSpiFlashSheet::Erase &erase : sheet_.erases) {
        const bool fourByte = sheet_.fourByteOpcodes && erase.fourByteOpcode != 0 && erase.fourByteOpcode == opcode;
        if (erase.opcode == opcode || fourByte)
            return &erase;
    }
    return nullptr;
}

uint32_t SimSpiFlash::address() const
{
    uint32_t value = 0;
    for (unsigned i = 1; i <= addressBytesOf(opcode()); ++i)
        value = value << 8 | command_.at(i);
    return value % sheet_.size;
}

void SimSpiFlash::load(const std::filesystem::path &path)
{
    SimMemoryFile::load(path, memory_, sheet_.name);
}

void SimSpiFlash::save(const std::filesystem::path &path) const
{
    SimMemoryFile::save(path, memory_);
}

void SimSpiFlash::select()
{
    selected_ = true;
    ignoring_ = false;
    command_.clear();
    length_ = 0;
}

uint8_t SimSpiFlash::exchange(uint8_t mosi)
{
    if (!selected_)
        return 0xFF;
    const std::size_t index = length_++;
    if (index == 0 && busy() && mosi != kReadStatus)
        ignoring_ = true;
    if (index < kHeaderKept || isProgram(command_.at(0)))
        command_.push_back(mosi);
    return ignoring_ || absent_ ? 0xFF : answer(index);
}

uint8_t SimSpiFlash::answer(std::size_t index) const
{
    if (index == 0)
        return 0xFF;
    const uint8_t op = opcode();
    if (op == kReadId)
        return index <= 3 ? sheet_.jedecId[index - 1] : 0xFF;
    if (op == kReadStatus)
        return status();
    if (sheet_.modeRegisterOpcode != 0 && op == sheet_.modeRegisterOpcode)
        return fourByteMode_ ? sheet_.modeRegisterBit : 0x00;
    if (op == kReadSfdp) {
        // 3-byte address and a dummy byte, then the table; nothing where the chip has none.
        if (index < 5)
            return 0xFF;
        const uint32_t at = (command_[1] << 16 | command_[2] << 8 | command_[3]) + static_cast<uint32_t>(index - 5);
        return at < sfdp_.size() ? sfdp_[at] : 0xFF;
    }
    const unsigned addressBytes = addressBytesOf(op);
    if ((op == kRead || (sheet_.fourByteOpcodes && op == kRead4)) && index > addressBytes)
        return memory_[(address() + index - 1 - addressBytes) % sheet_.size];
    return 0xFF;
}

void SimSpiFlash::deselect()
{
    if (!selected_)
        return;
    selected_ = false;
    if (ignoring_ || absent_ || length_ == 0)
        return;
    const uint8_t op = opcode();
    const bool enabled = status_ & kWel;
    const unsigned addressBytes = addressBytesOf(op);
    if (op == kWriteEnable && length_ == 1) {
        status_ |= kWel;
    } else if (op == kWriteDisable && length_ == 1) {
        status_ &= ~kWel;
    } else if (op == kEnterFourByte && length_ == 1 && sheet_.addressMode && (enabled || !sheet_.enterNeedsWel)) {
        fourByteMode_ = true;
    } else if (op == kExitFourByte && length_ == 1 && sheet_.addressMode && (enabled || !sheet_.enterNeedsWel)) {
        fourByteMode_ = false;
    } else if (op == kWriteStatus && length_ >= 2 && enabled) {
        if (!((status_ & kSrwd) && wpLow_))
            writeStatus();
        else if (lockedWriteEndsCycle_)
            startWork(sheet_.statusWriteTime);
    } else if (isProgram(op) && length_ > 1 + addressBytes && enabled) {
        program();
    } else if (const SimSpiFlashSheet::Erase *block = eraseOf(op); block && length_ == 1 + addressBytes && enabled) {
        erase(*block);
    } else if ((op == kChipErase || op == kChipEraseToo) && length_ == 1 && enabled) {
        // Refused whole while any block is protected.
        if (!protectedRange(0, sheet_.size)) {
            std::fill(memory_.begin(), memory_.end(), 0xFF);
            ++erases_;
            startWork(sheet_.chipEraseTime);
        }
    }
}

void SimSpiFlash::writeStatus()
{
    pendingStatus_ = (status_ & ~sheet_.statusWritable) | (command_[1] & sheet_.statusWritable);
    startWork(sheet_.statusWriteTime);
}

void SimSpiFlash::program()
{
    const uint32_t start = address();
    const uint32_t page = start - start % sheet_.pageSize;
    if (protectedRange(page, page + sheet_.pageSize))
        return;
    // More than a page wraps to its start; the last bytes sent win, then bits are only cleared.
    std::vector<uint8_t> latch(sheet_.pageSize, 0xFF);
    const std::size_t dataAt = 1 + addressBytesOf(opcode());
    for (std::size_t i = dataAt; i < command_.size(); ++i)
        latch[(start - page + i - dataAt) % sheet_.pageSize] = command_[i];
    for (uint32_t i = 0; i < sheet_.pageSize; ++i)
        memory_[page + i] &= latch[i];
    ++programs_;
    startWork(sheet_.programTime);
}

void SimSpiFlash::erase(const SimSpiFlashSheet::Erase &block)
{
    const uint32_t start = address() - address() % block.size;
    if (protectedRange(start, start + block.size))
        return;
    std::fill(memory_.begin() + start, memory_.begin() + start + block.size, 0xFF);
    ++erases_;
    startWork(block.time);
}

bool SimSpiFlash::protectedRange(uint32_t begin, uint32_t end) const
{
    const unsigned top = (1u << sheet_.bpBits) - 1;
    const unsigned bp = (status_ >> 2) & top;
    if (bp == 0)
        return false;
    // BP = top protects everything; below it, each step down halves the protected part.
    const uint32_t part = bp == top ? sheet_.size : sheet_.size >> (top - bp);
    const bool lower = sheet_.tbBit && (status_ & kTb);
    const uint32_t from = lower ? 0 : sheet_.size - part;
    const uint32_t to = lower ? part : sheet_.size;
    return begin < to && from < end;
}

void SimSpiFlash::startWork(std::chrono::microseconds time)
{
    busyUntil_ = now_ + static_cast<uint64_t>(time.count()) * 1000 * timeFactor_;
    working_ = true;
}

void SimSpiFlash::finishWork()
{
    working_ = false;
    if (pendingStatus_ >= 0)
        status_ = static_cast<uint8_t>(pendingStatus_);
    pendingStatus_ = -1;
    status_ &= ~kWel;
}

void SimSpiFlash::elapse(std::chrono::nanoseconds time)
{
    now_ += static_cast<uint64_t>(time.count());
    if (working_ && now_ >= busyUntil_)
        finishWork();
}
