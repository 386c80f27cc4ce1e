#include "SimulatedSpiSocket.h"

#include "HexDigits.h"
#include "SimSpiEeprom.h"
#include "SimSpiFlash.h"
#include "SimulatedSpiPart.h"
#include "SpiChipTable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

std::runtime_error fileError(const char *what, const std::filesystem::path &path, const std::string &reason)
{
    return std::runtime_error(std::string("cannot ") + what + " " + path.string() + ": " + reason);
}

// A missing file is a fresh chip: nothing is returned.
bool readFile(const std::filesystem::path &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return false;
        throw fileError("read", path, std::strerror(errno));
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        throw fileError("read", path, std::strerror(errno));
    return true;
}

// Beside the target and renamed over it, so an interrupted save keeps the old contents.
void writeFile(const std::filesystem::path &path, const char *data, std::size_t size)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        throw fileError("create the folder of", path, error.message());
    std::filesystem::path temporary = path;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data, static_cast<std::streamsize>(size));
        out.close();
        if (!out) {
            const std::string reason = std::strerror(errno);
            std::filesystem::remove(temporary, error);
            throw fileError("write", temporary, reason);
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw fileError("write", path, error.message());
}

} // namespace

SimulatedSpiSocket::SimulatedSpiSocket(std::filesystem::path folder) : folder_(std::move(folder))
{
}

SimulatedSpiSocket::~SimulatedSpiSocket() = default;

void SimulatedSpiSocket::insert(const std::string &name)
{
    if (chip_ && name_ == name)
        return;
    std::shared_ptr<SimSpiFlash> flash;
    std::shared_ptr<SimSpiEeprom> eeprom;
    if (const std::optional<SimSpiFlashSheet> sheet = SimulatedSpiPart::flash(name))
        flash = std::make_shared<SimSpiFlash>(*sheet);
    else if (const std::optional<SimSpiEepromSheet> sheet = SimulatedSpiPart::eeprom(name))
        eeprom = std::make_shared<SimSpiEeprom>(*sheet);
    else
        throw std::runtime_error("the simulator has no SPI chip " + name + "; its SPI socket holds any part of the "
                                 "chip table: " + SpiChipTable::partNames() + " (and spi-flash, a W25Q32)");
    flash_ = std::move(flash);
    eeprom_ = std::move(eeprom);
    chip_ = flash_ ? static_cast<SimSpiTarget *>(flash_.get()) : eeprom_.get();
    name_ = flash_ ? flash_->sheet().name : eeprom_->sheet().name;
    reload();
}

void SimulatedSpiSocket::reload()
{
    if (!chip_)
        return;
    std::vector<uint8_t> &bytes = memory();
    const std::filesystem::path file = fileFor(name_);
    std::string text;
    if (!readFile(file, text)) {
        std::fill(bytes.begin(), bytes.end(), 0xFF);
    } else if (text.size() != bytes.size()) {
        throw fileError("load", file, "it holds " + std::to_string(text.size()) + " bytes, a " + name_ + " holds "
                                          + std::to_string(bytes.size()));
    } else {
        std::copy(text.begin(), text.end(), bytes.begin());
    }
    std::string status;
    const bool kept = readFile(statusFile(), status);
    while (!status.empty() && std::isspace(static_cast<unsigned char>(status.back())))
        status.pop_back();
    if (kept && (status.size() != 2 || !std::isxdigit(static_cast<unsigned char>(status[0]))
                 || !std::isxdigit(static_cast<unsigned char>(status[1]))))
        throw fileError("load", statusFile(), "it should hold the status register as two hex digits (e.g. 1C)");
    // A chip never kept comes up as its datasheet says: SST's BP bits set, Atmel's every sector
    // protected.
    const uint8_t fresh = flash_ ? flash_->powerUpStatus() : 0;
    setStatus(kept ? static_cast<uint8_t>(std::stoul(status, nullptr, 16)) : fresh);
}

void SimulatedSpiSocket::save() const
{
    if (!chip_)
        return;
    const std::vector<uint8_t> &bytes = memory();
    writeFile(fileFor(name_), reinterpret_cast<const char *>(bytes.data()), bytes.size());
    const std::string text = hexDigits(status(), 2) + "\n";
    writeFile(statusFile(), text.data(), text.size());
}

std::filesystem::path SimulatedSpiSocket::fileFor(const std::string &name) const
{
    return folder_ / (name + ".bin");
}

std::filesystem::path SimulatedSpiSocket::statusFile() const
{
    return folder_ / (name_ + ".status");
}

std::vector<uint8_t> &SimulatedSpiSocket::memory() const
{
    return flash_ ? flash_->memory() : eeprom_->memory();
}

// What a status write keeps: the bits WRSR sets, never WIP or WEL.
uint8_t SimulatedSpiSocket::status() const
{
    if (flash_)
        return static_cast<uint8_t>(flash_->status() & flash_->sheet().statusWritable);
    return static_cast<uint8_t>(eeprom_->status() & 0xFC);
}

void SimulatedSpiSocket::setStatus(uint8_t value)
{
    if (flash_)
        flash_->setStatus(value);
    else
        eeprom_->setStatus(value);
}

void SimulatedSpiSocket::select()
{
    if (chip_)
        chip_->select();
}

uint8_t SimulatedSpiSocket::exchange(uint8_t mosi)
{
    if (!chip_)
        return contact_.carry(0xFF);
    const uint8_t sent = chip_->exchange(mosi);
    intruder_.byteSent(memory());
    return contact_.carry(sent);
}

void SimulatedSpiSocket::deselect()
{
    if (chip_)
        chip_->deselect();
}

void SimulatedSpiSocket::elapse(std::chrono::nanoseconds time)
{
    if (chip_)
        chip_->elapse(time);
}
