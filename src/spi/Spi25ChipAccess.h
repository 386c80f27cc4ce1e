#pragma once

#include "ChipAccess.h"
#include "Spi25Eeprom.h"
#include "SpiProtection.h"

#include <memory>
#include <string>

class SpiMaster;

// A 25xx EEPROM behind the memory seam: reads in runs, writes a page at a time (they replace
// bytes, so it needs no erase). Before its first operation it checks a chip answers and fits
// the part named (identify); before its first change, its block protection (SpiProtection).
class Spi25ChipAccess : public ChipAccess {
public:
    // The longest read of one run: the window keeps up between two runs.
    static constexpr uint32_t kReadRun = 4096;

    Spi25ChipAccess(std::shared_ptr<SpiMaster> master, Spi25Type type, bool unprotect = false);
    ~Spi25ChipAccess() override;
    Spi25ChipAccess(const Spi25ChipAccess &) = delete;
    Spi25ChipAccess &operator=(const Spi25ChipAccess &) = delete;

    uint32_t size() const override { return eeprom_.type().size; }
    uint32_t readRun(uint32_t address) const override;
    uint32_t writeRun(uint32_t address) const override;
    void read(uint32_t address, uint8_t *data, uint32_t count) override;
    void write(uint32_t address, const uint8_t *data, uint32_t count) override;
    MemoryGeometry geometry() const override { return eeprom_.type().geometry(); }

    // Checks a chip answers and, by reading alone, that it takes the named part's address width
    // and wraps where its size ends (Spi25Shape), so no backup is read nor a byte written with
    // the wrong width; the first operation does it too. Throws SpiError with what was seen when
    // it does not fit; returns what could not be told (a blank chip), empty when all was.
    std::string identify();
    // Checks a chip answers, then refuses a protected one or lifts its protection; the writes
    // call it, and the change path may call it earlier. Throws SpiError.
    void prepareChange();
    // Puts back the status register a prepared change lifted; nothing when none was lifted.
    void restoreProtection() { protection_.restore(); }

private:
    void checkChipOnce();

    std::shared_ptr<SpiMaster> master_;
    Spi25Eeprom eeprom_;
    SpiProtection protection_;
    bool checked_ = false;
    std::string unmeasured_;
};
