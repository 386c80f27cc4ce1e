#pragma once

#include "PortBackend.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The parallel port through the kernel's ppdev driver (/dev/parportN): no root needed, only
// membership of the group that owns the device. The port is found by its base address, claimed
// on first use, and found again when the program addresses another base.
class PpdevBackend : public PortBackend {
public:
    explicit PpdevBackend(std::filesystem::path procRoot = "/proc", std::filesystem::path devRoot = "/dev");
    ~PpdevBackend() override;
    PpdevBackend(const PpdevBackend &) = delete;
    PpdevBackend &operator=(const PpdevBackend &) = delete;

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

    // The base of the claimed port; 0 while none is.
    uint16_t base() const { return fd_ >= 0 ? base_ : 0; }
    std::string devicePath() const { return device_.string(); }

protected:
    // The one way to the driver, so tests can stand in for the kernel.
    virtual int deviceIoctl(int fd, unsigned long request, void *argument);

private:
    void openFor(uint16_t address);
    void close();
    void writeControl(uint8_t value);
    void setDataReversed(bool reversed);
    void ioctlOrThrow(unsigned long request, void *argument, const char *what);

    std::filesystem::path procRoot_;
    std::filesystem::path devRoot_;
    std::filesystem::path device_;
    uint16_t base_ = 0;
    int fd_ = -1;
    bool dataReversed_ = false;
};
