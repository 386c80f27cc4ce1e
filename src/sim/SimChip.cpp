#include "SimChip.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

constexpr std::size_t kBlockSize = 256;
constexpr std::chrono::microseconds k24CWriteCycle{5000};

struct ChipShape {
    std::size_t size;
    bool family24C;
    std::size_t pageSize;
};

ChipShape shapeOf(SimChipType type)
{
    switch (type) {
    case SimChipType::C24C02: return {256, true, 8};
    case SimChipType::C24C04: return {512, true, 16};
    case SimChipType::C24C08: return {1024, true, 16};
    case SimChipType::C24C16: return {2048, true, 16};
    case SimChipType::Sda3526: return {256, false, 8};
    case SimChipType::Sda3546: return {512, false, 8};
    case SimChipType::Sda3586: return {1024, false, 8};
    }
    return {256, true, 8};
}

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

std::unique_ptr<SimChip> SimChip::create(SimChipType type)
{
    return std::make_unique<SimChip>(type);
}

SimChip::SimChip(SimChipType type)
    : type_(type),
      family24C_(shapeOf(type).family24C),
      pageSize_(shapeOf(type).pageSize),
      memory_(shapeOf(type).size, 0xFF),
      writeCycle_(family24C_ ? k24CWriteCycle : std::chrono::microseconds{0})
{
}

void SimChip::fill(uint8_t value)
{
    std::fill(memory_.begin(), memory_.end(), value);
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

std::optional<std::size_t> SimChip::blockOf(uint8_t control) const
{
    if ((control & 0xF0) != 0xA0)
        return std::nullopt;
    std::size_t block = 0;
    if (family24C_) {
        block = (control >> 1) & 7;
    } else {
        if (control & 0x02)
            return std::nullopt;
        block = (control >> 2) & 3;
    }
    if (block >= memory_.size() / kBlockSize)
        return std::nullopt;
    return block;
}

bool SimChip::select(uint8_t control, uint64_t nowUs)
{
    if (neverAcknowledge_ || busyAt(nowUs))
        return false;
    const std::optional<std::size_t> block = blockOf(control);
    if (!block)
        return false;
    block_ = *block;
    if (control & 1)
        pointer_ = block_ * kBlockSize + (pointer_ % kBlockSize);
    return true;
}

void SimChip::setWordAddress(uint8_t word)
{
    pointer_ = block_ * kBlockSize + word;
    pending_.clear();
}

void SimChip::receiveData(uint8_t value)
{
    pending_.emplace_back(pointer_, value);
    const std::size_t pageStart = pointer_ - pointer_ % pageSize_;
    pointer_ = pageStart + (pointer_ + 1) % pageSize_;
}

uint8_t SimChip::transmitData()
{
    const uint8_t value = memory_[pointer_];
    pointer_ = (pointer_ + 1) % memory_.size();
    return value;
}

void SimChip::stop(uint64_t nowUs)
{
    if (pending_.empty())
        return;
    if (!writeProtected_) {
        for (const auto &[address, value] : pending_)
            memory_[address] = value;
    }
    busyUntilUs_ = nowUs + static_cast<uint64_t>(writeCycle_.count());
    pending_.clear();
}
