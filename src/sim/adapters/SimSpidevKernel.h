#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class SimMicrowireTarget;
class SimSpiTarget;

// Stands in for the kernel behind /dev/spidevB.C: spidev's ioctls as its source has them, and a
// controller that plays each SPI_IOC_MESSAGE on the chip in the socket. spidev copies a message
// through bounce buffers of bufsiz bytes each way, every transfer's share rounded up to the
// allocation alignment, and refuses a message that needs more with EMSGSIZE before anything
// moves. Chip select falls at a message's first transfer and rises at its end or after a
// transfer marked cs_change, for at least 10 us; cs_change on a message's last transfer keeps it
// low into the next message. A transfer's clock is its speed_hz (the device's when 0), lowered
// to the controller's maximum; a transfer without tx_buf shifts out zeros. A Microwire part may
// sit on the chip select instead, as the kernel's eeprom_93xx46 driver has one: it sees chip
// select's line (high while selected only in SPI_CS_HIGH mode), each bit's rising clock edge
// with MOSI, and MISO is its DO sampled at that edge. Time is virtual: eight clocks a byte, and
// the host's sleeps.
class SimSpidevKernel {
public:
    struct Options {
        std::size_t bufsiz = 4096;
        // 128 on arm64 kernels before 6.5, 8 on x86.
        std::size_t alignment = 128;
        // What SPI_IOC_RD_MAX_SPEED_HZ answers (the device tree's spi-max-frequency).
        uint32_t deviceMaxHz = 10'000'000;
        uint32_t controllerMaxHz = 50'000'000;
    };
    // One transfer as the controller ran it.
    struct Transfer {
        uint32_t length;
        uint32_t hz;
        bool csChange;
    };

    explicit SimSpidevKernel(Options options);

    // The chip on this chip select; null empties the socket.
    void insert(std::shared_ptr<SimSpiTarget> chip);
    void insertMicrowire(std::shared_ptr<SimMicrowireTarget> part);
    // ioctl(2) on the node: its result, or -1 with errno set.
    int ioctl(unsigned long request, void *argument);
    // The host sleeps.
    void pause(std::chrono::microseconds time);

    // Every message that reached the controller, its transfers in order.
    const std::vector<std::vector<Transfer>> &messages() const { return messages_; }
    uint8_t mode() const { return mode_; }
    bool selected() const { return selected_; }
    std::chrono::nanoseconds now() const { return std::chrono::nanoseconds(nowNs_); }
    // The next message fails with this error number before it reaches the chip.
    void failNextMessage(int error) { nextFailure_ = error; }

private:
    int message(const void *transfers, std::size_t size);
    int check(const struct spi_ioc_transfer *transfers, std::size_t count) const;
    void play(const struct spi_ioc_transfer &transfer, bool last);
    void setSelected(bool selected);
    void driveMicrowireSelect();
    // One byte on the chip in the socket, its time passing (a Microwire part's bit by bit).
    uint8_t exchange(uint8_t mosi, uint64_t byteNs);
    void elapse(uint64_t ns);
    static int fail(int error);

    Options options_;
    std::shared_ptr<SimSpiTarget> chip_;
    std::shared_ptr<SimMicrowireTarget> microwire_;
    uint8_t mode_ = 0;
    uint8_t bits_ = 8;
    bool selected_ = false;
    uint64_t nowNs_ = 0;
    int nextFailure_ = 0;
    std::vector<std::vector<Transfer>> messages_;
};
