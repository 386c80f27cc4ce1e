#include "SpiFlashChipAccess.h"

#include "SpiError.h"
#include "SpiMaster.h"

#include <algorithm>

SpiFlashChipAccess::SpiFlashChipAccess(std::shared_ptr<SpiMaster> master, SpiFlashType type, bool unprotect)
    : master_(std::move(master)), flash_(*master_, std::move(type)), unprotect_(unprotect)
{
}

SpiFlashChipAccess::~SpiFlashChipAccess()
{
    try {
        restoreProtection();
    } catch (const SpiError &) {
        // Nobody is left to tell; the change path calls restoreProtection() itself to report it.
    }
}

uint32_t SpiFlashChipAccess::readRun(uint32_t address) const
{
    return std::min(kReadRun - address % kReadRun, size() - address);
}

uint32_t SpiFlashChipAccess::writeRun(uint32_t address) const
{
    const uint32_t page = flash_.type().pageSize;
    return std::min(page - address % page, size() - address);
}

void SpiFlashChipAccess::read(uint32_t address, uint8_t *data, uint32_t count)
{
    flash_.read(address, data, count);
}

void SpiFlashChipAccess::write(uint32_t address, const uint8_t *data, uint32_t count)
{
    prepareChange();
    flash_.program(address, data, count);
}

void SpiFlashChipAccess::erase(uint32_t address, uint32_t size)
{
    prepareChange();
    flash_.erase(address, size);
}

void SpiFlashChipAccess::eraseChip()
{
    prepareChange();
    flash_.eraseChip();
}

void SpiFlashChipAccess::prepareChange()
{
    if (prepared_)
        return;
    const SpiFlashType &type = flash_.type();
    if (!type.changesRefused.empty())
        throw SpiError(type.changesRefused);
    const uint8_t status = flash_.readStatus();
    const std::string protection = flash_.protectionText(status);
    if (!protection.empty()) {
        if (!unprotect_)
            throw SpiError("the " + type.name + " refuses changes: " + protection);
        flash_.writeStatus(status & ~type.protectBits & ~(SpiFlash::kWip | SpiFlash::kWel));
        liftedStatus_ = status & ~(SpiFlash::kWip | SpiFlash::kWel);
    }
    prepared_ = true;
}

void SpiFlashChipAccess::restoreProtection()
{
    if (!liftedStatus_)
        return;
    const uint8_t status = *liftedStatus_;
    flash_.writeStatus(status);
    liftedStatus_.reset();
    prepared_ = false;
}
