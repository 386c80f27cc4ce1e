#pragma once

#include "ChipAccess.h"

// The chip on the parallel port's bus, a byte at a time through the classic transactions:
// random reads and byte writes of the family that DeviceType names, chosen anew for every
// byte; the size from LastBlock and the type from DeviceType, taken once when the operation
// starts.
class PortChipAccess : public ChipAccess {
public:
    PortChipAccess();

    uint32_t size() const override { return size_; }
    uint32_t readRun(uint32_t) const override { return 1; }
    uint32_t writeRun(uint32_t) const override { return 1; }
    void read(uint32_t address, uint8_t *data, uint32_t count) override;
    void write(uint32_t address, const uint8_t *data, uint32_t count) override;
    // The chip's pages and write cycle, though this access writes a byte at a time.
    MemoryGeometry geometry() const override { return geometry_; }

private:
    uint32_t size_;
    MemoryGeometry geometry_;
};
