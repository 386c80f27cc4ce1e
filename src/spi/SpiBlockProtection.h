#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SpiMaster;

// SST26's Block Protection Register: a write lock for every block and, for the eight 8 KB
// blocks at the ends, a read lock too (the odd bits of its two most significant bytes). Every
// write lock is set at power-up. RBPR (72h) reads it most significant byte first, ULBPR (98h)
// clears it and WBPR (42h) writes it, both after WREN; each change is read back.
class SpiBlockProtection {
public:
    SpiBlockProtection(SpiMaster &master, uint32_t bytes);

    std::vector<uint8_t> read();
    // Empty when nothing is locked; else what the register locks.
    std::string protection(const std::vector<uint8_t> &bpr) const;
    // Throw SpiError when the chip kept another value.
    void unlockAll();
    void write(const std::vector<uint8_t> &bpr);

private:
    void expect(const std::vector<uint8_t> &wanted, const std::string &what);

    SpiMaster &master_;
    uint32_t bytes_;
};
