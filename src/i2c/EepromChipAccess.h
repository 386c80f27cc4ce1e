#pragma once

#include "ChipAccess.h"
#include "EepromProtocol.h"

#include <memory>

class I2cMaster;

// A chip reached through the EEPROM protocol over an I2C master. Byte mode reads each byte with
// a random read and writes each with a byte write; fast mode reads a block at a time
// sequentially and writes whole pages (for the 24C family; SDA chips take single bytes).
class EepromChipAccess : public ChipAccess {
public:
    enum class Mode { Bytes, Fast };
    // The longest sequential read of one run: the window keeps up between two runs.
    static constexpr uint32_t kReadRun = 256;

    EepromChipAccess(std::shared_ptr<I2cMaster> master, const EepromType &type, Mode mode);

    uint32_t size() const override { return protocol_.type().size; }
    uint32_t readRun(uint32_t address) const override;
    uint32_t writeRun(uint32_t address) const override;
    void read(uint32_t address, uint8_t *data, uint32_t count) override;
    void write(uint32_t address, const uint8_t *data, uint32_t count) override;
    // The chip's own pages and write cycle, whatever the mode; no erase: writes replace bytes.
    MemoryGeometry geometry() const override { return geometryOf(protocol_.type()); }

    static MemoryGeometry geometryOf(const EepromType &type);

    EepromProtocol &protocol() { return protocol_; }

private:
    std::shared_ptr<I2cMaster> master_;
    EepromProtocol protocol_;
    Mode mode_;
};
