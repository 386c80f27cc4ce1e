#include "SimSpiFlash.h"

#include "SimMemoryFile.h"

#include <algorithm>

namespace {

constexpr uint8_t kWip = 0x01, kWel = 0x02, kSrwd = 0x80, kTb = 0x20;
constexpr uint8_t kSwp = 0x0C, kWpp = 0x10, kGlobal = 0x3C;
constexpr uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05, kWriteStatus = 0x01;
constexpr uint8_t kReadId = 0x9F, kReadSfdp = 0x5A, kRead = 0x03, kRead4 = 0x13;
constexpr uint8_t kProgram = 0x02, kProgram4 = 0x12, kChipErase = 0xC7, kChipEraseToo = 0x60;
constexpr uint8_t kEnterFourByte = 0xB7, kExitFourByte = 0xE9;
constexpr uint8_t kAaiWord = 0xAD, kEnableStatusWrite = 0x50, kAaiBit = 0x40;
constexpr uint8_t kReadBpr = 0x72, kWriteBpr = 0x42, kUnlockBpr = 0x98, kBlockErase = 0xD8;
constexpr uint32_t kParameterBlock = 8192;
// Opcode and address bytes kept of any command; a program keeps its data too.
constexpr std::size_t kHeaderKept = 5;

} // namespace

std::unique_ptr<SimSpiFlash> SimSpiFlash::create(const std::string &name)
{
    return std::make_unique<SimSpiFlash>(SimSpiFlashSheet::byName(name));
}

SimSpiFlash::SimSpiFlash(const SimSpiFlashSheet &sheet)
    : sheet_(sheet), memory_(sheet.size, 0xFF), sfdp_(sheet.sfdp()), status_(powerUpStatus()),
      bpr_(sheet.protectionBytes(), 0xFF)
{
    // Every write lock set, no read lock.
    for (std::size_t i = 0; i < 2 && i < bpr_.size(); ++i)
        bpr_[i] = 0x55;
}

uint8_t SimSpiFlash::powerUpStatus() const
{
    return static_cast<uint8_t>(sheet_.powerUpStatus | (sheet_.globalProtect ? kSwp : 0));
}

uint8_t SimSpiFlash::status() const
{
    const uint8_t pin = sheet_.globalProtect && !wpLow_ ? kWpp : 0;
    const uint8_t busyBits = sheet_.busyInBit7 ? kWip | 0x80 : kWip;
    return static_cast<uint8_t>(status_ | pin | (busy() ? busyBits : 0));
}

void SimSpiFlash::setBlockProtection(const std::vector<uint8_t> &bpr)
{
    if (bpr.size() == bpr_.size())
        bpr_ = bpr;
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
    const bool blockErase = opcode == kBlockErase && !sheet_.protectionBlocks.empty();
    const bool firstWord = opcode == kAaiWord && sheet_.aai && !inAai();
    if (opcode == kRead || opcode == kProgram || erase || blockErase || firstWord)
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
    if (index == 0 && inAai() && mosi != kReadStatus && mosi != kAaiWord && mosi != kWriteDisable)
        ignoring_ = true;
    const uint8_t op = index == 0 ? mosi : command_.at(0);
    if (index < kHeaderKept || isProgram(op) || op == kAaiWord || op == kWriteBpr)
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
    if (op == kReadBpr)
        return index <= bpr_.size() ? bpr_[index - 1] : 0xFF;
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
    if ((op == kRead || (sheet_.fourByteOpcodes && op == kRead4)) && index > addressBytes) {
        const uint32_t at = (address() + index - 1 - addressBytes) % sheet_.size;
        return readLocked(at) ? 0xFF : memory_[at];
    }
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
    const bool armed = ewsrArmed_;
    ewsrArmed_ = op == kEnableStatusWrite && length_ == 1;
    if (inAai())
        return aaiCommand();
    const unsigned addressBytes = addressBytesOf(op);
    if (op == kWriteEnable && length_ == 1) {
        status_ |= kWel;
    } else if (op == kWriteDisable && length_ == 1) {
        status_ &= ~kWel;
    } else if (op == kEnterFourByte && length_ == 1 && sheet_.addressMode && (enabled || !sheet_.enterNeedsWel)) {
        fourByteMode_ = true;
    } else if (op == kExitFourByte && length_ == 1 && sheet_.addressMode && (enabled || !sheet_.enterNeedsWel)) {
        fourByteMode_ = false;
    } else if (op == kWriteStatus && length_ >= 2 && statusWriteArmed(enabled, armed)) {
        if (!((status_ & kSrwd) && wpLow_))
            writeStatus();
        else if (lockedWriteEndsCycle_)
            startWork(sheet_.statusWriteTime);
    } else if (isProgram(op) && length_ > 1 + addressBytes && enabled) {
        program();
    } else if (op == kAaiWord && sheet_.aai && length_ == 1 + addressBytes + 2 && enabled) {
        aaiWord(address() & ~1u, 1 + addressBytes);
    } else if ((op == kUnlockBpr && length_ == 1) || (op == kWriteBpr && length_ == 1 + bpr_.size())) {
        writeBlockProtection(enabled);
    } else if (op == kBlockErase && length_ == 1 + addressBytes && enabled && !sheet_.protectionBlocks.empty()) {
        // The datasheet gives sector and block erase one time.
        eraseBlock(*blockAt(address()), sheet_.erases.at(0).time);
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

bool SimSpiFlash::statusWriteArmed(bool enabled, bool armed) const
{
    return sheet_.statusWriteEnable == kEnableStatusWrite ? armed : enabled;
}

void SimSpiFlash::aaiCommand()
{
    if (opcode() == kWriteDisable && length_ == 1) {
        aaiNext_ = -1;
        status_ &= ~(kWel | kAaiBit);
    } else if (opcode() == kAaiWord && length_ == 3) {
        aaiWord(static_cast<uint32_t>(aaiNext_), 1);
    }
}

// Past the end or onto a protected block the word is ignored: the first leaves AAI unentered.
void SimSpiFlash::aaiWord(uint32_t address, std::size_t dataAt)
{
    if (address + 2 > sheet_.size || protectedRange(address, address + 2))
        return;
    memory_[address] &= command_.at(dataAt);
    memory_[address + 1] &= command_.at(dataAt + 1);
    aaiNext_ = address + 2;
    status_ |= kAaiBit;
    ++programs_;
    startWork(sheet_.programTime);
}

void SimSpiFlash::writeBlockProtection(bool enabled)
{
    if (bpr_.empty() || !enabled)
        return;
    if (opcode() == kUnlockBpr)
        std::fill(bpr_.begin(), bpr_.end(), 0x00);
    else
        std::copy(command_.begin() + 1, command_.end(), bpr_.begin());
    status_ &= ~kWel;
}

const SimSpiFlashSheet::Block *SimSpiFlash::blockAt(uint32_t address) const
{
    for (const SimSpiFlashSheet::Block &block : sheet_.protectionBlocks) {
        if (address >= block.start && address - block.start < block.size)
            return &block;
    }
    return nullptr;
}

// Bit n of the register, counted from the least significant bit of its last byte.
bool SimSpiFlash::bprBit(uint32_t bit) const
{
    return bpr_[bpr_.size() - 1 - bit / 8] >> (bit % 8) & 1;
}

// The register bit of a block's write lock; its read lock is the next one up (8 KB blocks only).
uint32_t SimSpiFlash::lockBitOf(std::size_t index) const
{
    const uint32_t top = static_cast<uint32_t>(bpr_.size() * 8) - 16;
    uint32_t parameters = 0, others = 0;
    for (std::size_t i = 0; i < index; ++i)
        ++(sheet_.protectionBlocks[i].size == kParameterBlock ? parameters : others);
    return sheet_.protectionBlocks[index].size == kParameterBlock ? top + 2 * parameters : others;
}

bool SimSpiFlash::lockedBlocks(uint32_t begin, uint32_t end) const
{
    for (std::size_t i = 0; i < sheet_.protectionBlocks.size(); ++i) {
        const SimSpiFlashSheet::Block &block = sheet_.protectionBlocks[i];
        if (begin < block.start + block.size && block.start < end && bprBit(lockBitOf(i)))
            return true;
    }
    return false;
}

// What a read-locked block gives is not the datasheet's to say; FF, which looks erased, is the
// worst a reader can meet.
bool SimSpiFlash::readLocked(uint32_t address) const
{
    const SimSpiFlashSheet::Block *block = blockAt(address);
    return block && block->size == kParameterBlock
           && bprBit(lockBitOf(static_cast<std::size_t>(block - sheet_.protectionBlocks.data())) + 1);
}

void SimSpiFlash::eraseBlock(const SimSpiFlashSheet::Block &block, std::chrono::microseconds time)
{
    if (protectedRange(block.start, block.start + block.size))
        return;
    std::fill(memory_.begin() + block.start, memory_.begin() + block.start + block.size, 0xFF);
    ++erases_;
    startWork(time);
}

void SimSpiFlash::writeStatus()
{
    if (sheet_.globalProtect)
        writeGlobalProtection();
    else
        pendingStatus_ = (status_ & ~sheet_.statusWritable) | (command_[1] & sheet_.statusWritable);
    startWork(sheet_.statusWriteTime);
}

void SimSpiFlash::writeGlobalProtection()
{
    const uint8_t value = command_[1];
    uint8_t swp = status_ & kSwp;
    if ((value & kGlobal) == kGlobal)
        swp = kSwp;
    else if ((value & kGlobal) == 0)
        swp = 0;
    pendingStatus_ = (value & kSrwd) | swp;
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
    eraseBlock({start, block.size}, block.time);
}

bool SimSpiFlash::protectedRange(uint32_t begin, uint32_t end) const
{
    if (lockedBlocks(begin, end))
        return true;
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
    if (!inAai())
        status_ &= ~kWel;
}

void SimSpiFlash::elapse(std::chrono::nanoseconds time)
{
    now_ += static_cast<uint64_t>(time.count());
    if (working_ && now_ >= busyUntil_)
        finishWork();
}
