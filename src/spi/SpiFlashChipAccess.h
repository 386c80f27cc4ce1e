#pragma once

#include "ChipAccess.h"
#include "SpiBlockProtection.h"
#include "SpiFlash.h"
#include "SpiProtection.h"

#include <memory>

class SpiMaster;

// A SPI NOR flash behind the memory seam: reads in runs, writes as page programs, the erase
// commands of its type. Before its first change it reads the status register: a protected chip
// is refused with what protects it, unless the run was asked to unprotect it; then the
// protection is lifted and put back by restoreProtection() (or, failing that, on destruction).
class SpiFlashChipAccess : public ChipAccess {
public:
    SpiFlashChipAccess(std::shared_ptr<SpiMaster> master, SpiFlashType type, bool unprotect = false);
    ~SpiFlashChipAccess() override;
    SpiFlashChipAccess(const SpiFlashChipAccess &) = delete;
    SpiFlashChipAccess &operator=(const SpiFlashChipAccess &) = delete;

    uint32_t size() const override { return flash_.type().size; }
    uint32_t readRun(uint32_t address) const override;
    uint32_t writeRun(uint32_t address) const override;
    void read(uint32_t address, uint8_t *data, uint32_t count) override;
    void write(uint32_t address, const uint8_t *data, uint32_t count) override;
    bool takesPageBatches() const override { return flash_.batchesPrograms(); }
    void writePages(uint32_t address, const uint8_t *data, uint32_t count) override;
    MemoryGeometry geometry() const override { return flash_.type().geometry(); }
    void erase(uint32_t address, uint32_t size) override;
    void eraseChip() override;

    // Refuses a chip its type or its protection keeps from changing, or lifts the protection;
    // the changes call it, and the change path may call it earlier. Throws SpiError.
    void prepareChange() { protection_.prepare(); }
    // Puts back the status register a prepared change lifted; nothing when none was lifted.
    void restoreProtection() { protection_.restore(); }

    SpiFlash &flash() { return flash_; }

private:
    std::shared_ptr<SpiMaster> master_;
    SpiFlash flash_;
    std::unique_ptr<SpiBlockProtection> blocks_;
    SpiProtection protection_;
};
