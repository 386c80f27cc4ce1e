#include "SimChip.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

std::runtime_error fileError(const char *what, const std::filesystem::path &path, const std::string &reason)
{
    return std::runtime_error(std::string("cannot ") + what + " " + path.string() + ": " + reason);
}

// Closes on every path out; the explicit close() reports write-back errors.
struct File {
    std::FILE *handle;
    ~File() { if (handle) std::fclose(handle); }
    int close() { const int rc = std::fclose(handle); handle = nullptr; return rc; }
};

} // namespace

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
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.handle) {
        if (errno == ENOENT) {
            fill(0xFF);
            return;
        }
        throw fileError("read", path, std::strerror(errno));
    }
    std::vector<uint8_t> bytes(memory_.size() + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.handle);
    if (std::ferror(file.handle))
        throw fileError("read", path, std::strerror(errno));
    if (got != memory_.size()) {
        throw fileError("load", path,
                        "it holds " + std::to_string(got) + (got > memory_.size() ? " or more" : "")
                            + " bytes, a " + name() + " holds " + std::to_string(memory_.size()));
    }
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got), memory_.begin());
}

void SimChip::save(const std::filesystem::path &path) const
{
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            throw fileError("create the folder of", path, error.message());
    }
    // Written beside the target and renamed over it, so an interrupted save keeps the old contents.
    std::filesystem::path temporary = path;
    temporary += ".part";
    File file{std::fopen(temporary.c_str(), "wb")};
    if (!file.handle)
        throw fileError("write", temporary, std::strerror(errno));
    if (std::fwrite(memory_.data(), 1, memory_.size(), file.handle) != memory_.size() || file.close() != 0) {
        const std::string reason = std::strerror(errno);
        std::filesystem::remove(temporary, error);
        throw fileError("write", temporary, reason);
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw fileError("write", path, error.message());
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
    return value;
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
