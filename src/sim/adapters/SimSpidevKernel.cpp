#include "SimSpidevKernel.h"

#include "SimMicrowireTarget.h"
#include "SimSpiTarget.h"

#include <algorithm>
#include <cerrno>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>

namespace {

// How long the SPI core keeps chip select high between transfers of a message.
constexpr uint64_t kCsChangeNs = 10'000;

} // namespace

SimSpidevKernel::SimSpidevKernel(Options options) : options_(options)
{
}

void SimSpidevKernel::insert(std::shared_ptr<SimSpiTarget> chip)
{
    chip_ = std::move(chip);
    selected_ = false;
}

void SimSpidevKernel::insertMicrowire(std::shared_ptr<SimMicrowireTarget> part)
{
    microwire_ = std::move(part);
    driveMicrowireSelect();
}

void SimSpidevKernel::driveMicrowireSelect()
{
    if (microwire_)
        microwire_->setSelect(selected_ == ((mode_ & SPI_CS_HIGH) != 0));
}

uint8_t SimSpidevKernel::exchange(uint8_t mosi, uint64_t byteNs)
{
    if (chip_) {
        const uint8_t miso = chip_->exchange(mosi);
        elapse(byteNs);
        return miso;
    }
    if (!microwire_) {
        elapse(byteNs);
        return 0xFF;
    }
    uint8_t miso = 0;
    for (int bit = 7; bit >= 0; --bit) {
        miso = static_cast<uint8_t>(miso << 1 | microwire_->dataOut());
        microwire_->clockRise((mosi >> bit) & 1);
        elapse(byteNs / 8);
    }
    return miso;
}

int SimSpidevKernel::fail(int error)
{
    errno = error;
    return -1;
}

void SimSpidevKernel::elapse(uint64_t ns)
{
    nowNs_ += ns;
    if (chip_)
        chip_->elapse(std::chrono::nanoseconds(ns));
    if (microwire_)
        microwire_->elapse(std::chrono::nanoseconds(ns));
}

void SimSpidevKernel::pause(std::chrono::microseconds time)
{
    elapse(static_cast<uint64_t>(time.count()) * 1000u);
}

int SimSpidevKernel::ioctl(unsigned long request, void *argument)
{
    switch (request) {
    case SPI_IOC_WR_MODE:
        mode_ = *static_cast<uint8_t *>(argument);
        driveMicrowireSelect();
        return 0;
    case SPI_IOC_RD_MODE:
        *static_cast<uint8_t *>(argument) = mode_;
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD:
        bits_ = *static_cast<uint8_t *>(argument);
        return 0;
    case SPI_IOC_RD_MAX_SPEED_HZ:
        *static_cast<uint32_t *>(argument) = options_.deviceMaxHz;
        return 0;
    default:
        break;
    }
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 && _IOC_DIR(request) == _IOC_WRITE)
        return message(argument, _IOC_SIZE(request));
    return fail(ENOTTY);
}

int SimSpidevKernel::check(const spi_ioc_transfer *transfers, std::size_t count) const
{
    const auto aligned = [this](std::size_t length) {
        return (length + options_.alignment - 1) / options_.alignment * options_.alignment;
    };
    std::size_t txTotal = 0, rxTotal = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const spi_ioc_transfer &transfer = transfers[i];
        if (transfer.tx_buf)
            txTotal += aligned(transfer.len);
        if (transfer.rx_buf)
            rxTotal += aligned(transfer.len);
        if (txTotal > options_.bufsiz || rxTotal > options_.bufsiz)
            return EMSGSIZE;
        const uint8_t bits = transfer.bits_per_word ? transfer.bits_per_word : bits_;
        if (bits != 8)
            return EINVAL;
    }
    return 0;
}

int SimSpidevKernel::message(const void *argument, std::size_t size)
{
    if (size % sizeof(spi_ioc_transfer) != 0)
        return fail(EINVAL);
    const auto *transfers = static_cast<const spi_ioc_transfer *>(argument);
    const std::size_t count = size / sizeof(spi_ioc_transfer);
    if (const int error = nextFailure_ ? nextFailure_ : check(transfers, count)) {
        nextFailure_ = 0;
        return fail(error);
    }
    messages_.emplace_back();
    int total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        play(transfers[i], i + 1 == count);
        total += static_cast<int>(transfers[i].len);
    }
    return total;
}

void SimSpidevKernel::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    if (chip_)
        selected ? chip_->select() : chip_->deselect();
    driveMicrowireSelect();
}

void SimSpidevKernel::play(const spi_ioc_transfer &transfer, bool last)
{
    const uint32_t asked = transfer.speed_hz ? transfer.speed_hz : options_.deviceMaxHz;
    const uint32_t hz = std::min(asked, options_.controllerMaxHz);
    messages_.back().push_back({transfer.len, hz, transfer.cs_change != 0});
    setSelected(true);
    auto *tx = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(transfer.tx_buf));
    auto *rx = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(transfer.rx_buf));
    const uint64_t byteNs = 8'000'000'000ull / hz;
    for (uint32_t i = 0; i < transfer.len; ++i) {
        const uint8_t in = exchange(tx ? tx[i] : 0x00, byteNs);
        if (rx)
            rx[i] = in;
    }
    elapse(uint64_t{transfer.delay_usecs} * 1000u);
    if ((transfer.cs_change != 0) == last)
        return;
    setSelected(false);
    if (!last)
        elapse(kCsChangeNs);
}
