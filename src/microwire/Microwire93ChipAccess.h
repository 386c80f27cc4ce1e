#pragma once

#include "ChipAccess.h"
#include "Microwire93Eeprom.h"

#include <memory>

class MicrowireMaster;

// A 93Cxx EEPROM behind the memory seam: reads in sequential runs, writes a word at a time (a
// WRITE erases its word itself, so a change writes only the words that differ), and erases the
// whole chip with ERAL and fills it with one word with WRAL where the supply the user states
// allows them. Before its first operation
// it checks a part answers after this type's address bits; after a change, done or stopped,
// it sends EWDS once more.
class Microwire93ChipAccess : public ChipAccess {
public:
    // The longest read of one run: the window keeps up between two runs.
    static constexpr uint32_t kReadRun = 256;

    Microwire93ChipAccess(std::shared_ptr<MicrowireMaster> master, Microwire93Type type, unsigned supplyMillivolts);
    Microwire93ChipAccess(const Microwire93ChipAccess &) = delete;
    Microwire93ChipAccess &operator=(const Microwire93ChipAccess &) = delete;

    const Microwire93Type &type() const { return eeprom_.type(); }
    bool bulkAllowed() const { return supplyMillivolts_ >= type().bulkMinMillivolts; }

    uint32_t size() const override { return type().size; }
    uint32_t readRun(uint32_t address) const override;
    uint32_t writeRun(uint32_t address) const override;
    void read(uint32_t address, uint8_t *data, uint32_t count) override;
    void write(uint32_t address, const uint8_t *data, uint32_t count) override;
    MemoryGeometry geometry() const override { return type().geometry(bulkAllowed()); }
    void eraseChip() override;
    void fillChip(const uint8_t *word) override;
    std::string wholeChipNote() const override;
    void prepareChange() override { checkAnswersOnce(); }
    void restoreProtection() override;

private:
    void checkAnswersOnce();

    std::shared_ptr<MicrowireMaster> master_;
    Microwire93Eeprom eeprom_;
    unsigned supplyMillivolts_;
    bool answered_ = false;
};
