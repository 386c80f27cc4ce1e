#include "SpiFlashChipAccess.h"

#include "SpiMaster.h"

#include <algorithm>

SpiFlashChipAccess::SpiFlashChipAccess(std::shared_ptr<SpiMaster> master, SpiFlashType type, bool unprotect)
    : master_(std::move(master)),
      flash_(*master_, std::move(type)),
      blocks_(flash_.type().blockProtectionBytes
                  ? std::make_unique<SpiBlockProtection>(*master_, flash_.type().blockProtectionBytes)
                  : nullptr),
      protection_(flash_.status(), blocks_.get(), flash_.type().name, flash_.type().changesRefused, unprotect)
{
}

SpiFlashChipAccess::~SpiFlashChipAccess()
{
    protection_.restoreQuietly();
}

uint32_t SpiFlashChipAccess::readRun(uint32_t address) const
{
    const uint32_t most = master_->readRunHint();
    return std::min(most - address % most, size() - address);
}

uint32_t SpiFlashChipAccess::writeRun(uint32_t address) const
{
    return std::min(flash_.programRun(address), size() - address);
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

void SpiFlashChipAccess::writePages(uint32_t address, const uint8_t *data, uint32_t count)
{
    prepareChange();
    flash_.programPages(address, data, count);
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
