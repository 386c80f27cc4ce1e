#pragma once

#include "PortBackend.h"

#include <bitset>
#include <cstdint>
#include <filesystem>

// Port instructions straight from the process (ioperm, inb/outb): root on x86 only. It touches
// only addresses that /proc/ioports shows as owned by a parallel port.
class DirectIoBackend : public PortBackend {
public:
    // Throws PortError when not root or not on x86.
    explicit DirectIoBackend(std::filesystem::path procRoot = "/proc");

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

private:
    void grant(uint16_t address);

    static constexpr std::size_t kIopermLimit = 0x400; // ioperm reaches only the first 1024 ports

    std::filesystem::path procRoot_;
    std::bitset<kIopermLimit> granted_;
};
