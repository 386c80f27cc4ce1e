#pragma once

#include "SpiMaster.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct spi_ioc_transfer;

// A master behind the kernel's spidev interface (/dev/spidevB.C): mode 0, 8-bit words, most
// significant bit first, at the asked clock or the device's maximum if that is lower.
//
// Commands without a wait go to the kernel together, one SPI_IOC_MESSAGE each time, with
// cs_change on a command's last transfer so chip select rises between commands; a wait ends the
// message and is slept on the host (spidev's delay_usecs runs before chip select rises, not
// after, so it cannot hold a program time). spidev copies a message through its bounce buffers of
// bufsiz bytes (the module parameter, 4096 unless set), counting each transfer rounded up to the
// kernel's allocation alignment: a command longer than that is cut into messages whose last
// transfer keeps chip select low (cs_change on a message's last transfer), so the chip sees one
// frame. No root needed, only access to the node.
class SpidevMaster : public SpiMaster {
public:
    static constexpr std::size_t kDefaultBufsiz = 4096;
    // The largest the kernel rounds a transfer's share of the bounce buffers up to (arm64's
    // ARCH_KMALLOC_MINALIGN before Linux 6.5); x86 uses 8.
    static constexpr std::size_t kAlignment = 128;
    // What one SPI_IOC_MESSAGE can name: its size field has 14 bits.
    static constexpr std::size_t kMaxTransfers = 511;

    // chipSelectHigh: chip select active high (SPI_CS_HIGH), as a Microwire part takes it.
    SpidevMaster(int bus, int chipSelect, unsigned kilohertz, std::filesystem::path devRoot = "/dev",
                 std::filesystem::path sysRoot = "/sys", bool chipSelectHigh = false);
    ~SpidevMaster() override;
    SpidevMaster(const SpidevMaster &) = delete;
    SpidevMaster &operator=(const SpidevMaster &) = delete;

    // Opens the node, sets mode 0 and 8-bit words, reads the device's maximum clock and the
    // buffer size; nothing when already open. Throws SpiError with the reason and the remedy.
    void open();
    bool isOpen() const { return fd_ >= 0; }

    // Opens first when needed.
    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override;
    // Full duplex: each frame's bytes out inside its own chip select, what came back the whole
    // time returned, then its wait slept. For buses whose answers run alongside their commands.
    std::vector<std::vector<uint8_t>> exchange(const std::vector<std::vector<uint8_t>> &frames,
                                               const std::vector<std::chrono::microseconds> &waits);
    // The asked clock, capped by the device's maximum once open.
    uint32_t clockHz() const override { return clockHz_; }
    std::string name() const { return device_.string(); }
    // The host waits, on the clock the sleeps run on.
    void pause(std::chrono::microseconds time) { sleep(time); }
    std::size_t bufferSize() const { return bufsiz_; }

protected:
    // The one way to the driver, so tests can stand in for the kernel.
    virtual int deviceIoctl(int fd, unsigned long request, void *argument);
    // A command's wait, slept on the host.
    virtual void sleep(std::chrono::microseconds time);

private:
    void close();
    void configure(int fd);
    std::size_t readBufsiz() const;
    std::string openFailure(int error) const;
    std::string missingRemedy() const;
    std::string permissionRemedy() const;
    // One SPI_IOC_MESSAGE; the transfers are spent.
    void send(std::vector<spi_ioc_transfer> &transfers);
    // The frames in as few messages as spidev takes, each wait slept after its frame; rx gets
    // what came back.
    void play(std::vector<std::vector<uint8_t>> &tx, std::vector<std::vector<uint8_t>> &rx,
              const std::vector<std::chrono::microseconds> &waits);

    std::filesystem::path device_;
    std::filesystem::path devRoot_;
    std::filesystem::path sysRoot_;
    uint32_t askedHz_;
    uint32_t clockHz_;
    bool chipSelectHigh_;
    std::size_t bufsiz_ = kDefaultBufsiz;
    int fd_ = -1;
};
