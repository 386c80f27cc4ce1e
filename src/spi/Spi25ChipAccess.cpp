#include "Spi25ChipAccess.h"

#include "Spi25Shape.h"
#include "SpiError.h"
#include "SpiMaster.h"

#include <algorithm>

Spi25ChipAccess::Spi25ChipAccess(std::shared_ptr<SpiMaster> master, Spi25Type type, bool unprotect)
    : master_(std::move(master)),
      eeprom_(*master_, std::move(type)),
      protection_(eeprom_.status(), nullptr, eeprom_.type().name, std::string(), unprotect)
{
}

Spi25ChipAccess::~Spi25ChipAccess()
{
    protection_.restoreQuietly();
}

uint32_t Spi25ChipAccess::readRun(uint32_t address) const
{
    const uint32_t most = std::min(kReadRun, master_->maxReadCount());
    return std::min(most - address % most, size() - address);
}

// A page, or as much of it as the adapter sends in one command after opcode and address.
uint32_t Spi25ChipAccess::writeRun(uint32_t address) const
{
    const uint32_t page = eeprom_.type().pageSize;
    const uint32_t header = 1u + eeprom_.type().addressBytes;
    const uint32_t most = master_->maxWriteCount() > header ? master_->maxWriteCount() - header : 1;
    return std::min({page - address % page, most, size() - address});
}

void Spi25ChipAccess::checkChipOnce()
{
    if (checked_)
        return;
    eeprom_.checkAnswers();
    const Spi25Shape shape = Spi25Shape::measure(*master_);
    const std::string misfit = shape.misfit(eeprom_.type());
    if (!misfit.empty())
        throw SpiError(misfit + ". Nothing was read for a backup nor written: name the part that is in the socket");
    unmeasured_ = shape.unmeasured(eeprom_.type());
    checked_ = true;
}

std::string Spi25ChipAccess::identify()
{
    checkChipOnce();
    return unmeasured_;
}

void Spi25ChipAccess::read(uint32_t address, uint8_t *data, uint32_t count)
{
    checkChipOnce();
    eeprom_.read(address, data, count);
}

void Spi25ChipAccess::write(uint32_t address, const uint8_t *data, uint32_t count)
{
    prepareChange();
    eeprom_.write(address, data, count);
}

void Spi25ChipAccess::prepareChange()
{
    checkChipOnce();
    protection_.prepare();
}
