#include "SpidevMaster.h"

#include "SpiError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/spi/spidev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The bounce buffers one message takes so far, as spidev counts them.
struct Message {
    std::vector<spi_ioc_transfer> transfers;
    std::size_t used = 0;
};

std::size_t aligned(std::size_t length)
{
    return (length + SpidevMaster::kAlignment - 1) / SpidevMaster::kAlignment * SpidevMaster::kAlignment;
}

// The longest transfer that still fits the message's buffers.
std::size_t room(const Message &message, std::size_t bufsiz)
{
    return (bufsiz - message.used) / SpidevMaster::kAlignment * SpidevMaster::kAlignment;
}

void add(Message &message, uint8_t *tx, uint8_t *rx, std::size_t length, uint32_t hz)
{
    spi_ioc_transfer transfer{};
    transfer.tx_buf = reinterpret_cast<uintptr_t>(tx);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(rx);
    transfer.len = static_cast<uint32_t>(length);
    transfer.speed_hz = hz;
    transfer.bits_per_word = 8;
    message.transfers.push_back(transfer);
    message.used += aligned(length);
}

std::string nodeName(int bus, int chipSelect)
{
    return "spidev" + std::to_string(bus) + "." + std::to_string(chipSelect);
}

} // namespace

SpidevMaster::SpidevMaster(int bus, int chipSelect, unsigned kilohertz, std::filesystem::path devRoot,
                           std::filesystem::path sysRoot, bool chipSelectHigh)
    : device_(devRoot / nodeName(bus, chipSelect)), devRoot_(std::move(devRoot)), sysRoot_(std::move(sysRoot)),
      askedHz_(kilohertz * 1000u), clockHz_(askedHz_), chipSelectHigh_(chipSelectHigh)
{
    if (kilohertz == 0)
        throw SpiError("an SPI clock of 0 kHz: give the clock in kHz, 1 or more");
}

SpidevMaster::~SpidevMaster()
{
    close();
}

int SpidevMaster::deviceIoctl(int fd, unsigned long request, void *argument)
{
    return ::ioctl(fd, request, argument);
}

void SpidevMaster::sleep(std::chrono::microseconds time)
{
    std::this_thread::sleep_for(time);
}

void SpidevMaster::open()
{
    if (fd_ >= 0)
        return;
    const int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw SpiError(openFailure(errno));
    try {
        configure(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    fd_ = fd;
}

void SpidevMaster::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void SpidevMaster::configure(int fd)
{
    uint8_t mode = SPI_MODE_0 | (chipSelectHigh_ ? SPI_CS_HIGH : 0);
    if (deviceIoctl(fd, SPI_IOC_WR_MODE, &mode) != 0) {
        const int error = errno;
        if (error == ENOTTY)
            throw SpiError(name() + " is not an SPI device node");
        throw SpiError(name() + " refuses SPI mode 0" + (chipSelectHigh_ ? " with chip select active high" : "")
                       + ": " + std::strerror(error));
    }
    uint8_t bits = 8;
    if (deviceIoctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits) != 0)
        throw SpiError(name() + " refuses 8-bit words: " + std::strerror(errno));
    uint32_t maxHz = 0;
    if (deviceIoctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, &maxHz) != 0)
        throw SpiError(name() + " does not tell its maximum clock: " + std::strerror(errno));
    clockHz_ = maxHz > 0 ? std::min(askedHz_, maxHz) : askedHz_;
    bufsiz_ = readBufsiz();
}

// Readable by all where the module is loaded; its default where it cannot be read.
std::size_t SpidevMaster::readBufsiz() const
{
    std::ifstream file(sysRoot_ / "module/spidev/parameters/bufsiz");
    std::size_t value = 0;
    if (file >> value && value > 0)
        return value;
    return kDefaultBufsiz;
}

std::string SpidevMaster::openFailure(int error) const
{
    if (error == EACCES || error == EPERM)
        return "permission denied on " + name() + ": " + permissionRemedy();
    if (error == ENOENT)
        return name() + " does not exist: " + missingRemedy();
    return "cannot open " + name() + ": " + std::strerror(error);
}

std::string SpidevMaster::missingRemedy() const
{
    std::vector<std::string> nodes;
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(devRoot_, ignored)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("spidev", 0) == 0)
            nodes.push_back(entry.path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    if (!nodes.empty()) {
        std::string known;
        for (const std::string &node : nodes)
            known += (known.empty() ? "" : ", ") + node;
        return "the system shows " + known;
    }
    if (std::filesystem::exists(sysRoot_ / "module/spidev", ignored))
        return "spidev is loaded but no SPI device is bound to it; enable the SPI controller and a spidev device "
               "on it (on a Raspberry Pi: dtparam=spi=on in config.txt, then reboot)";
    return "load the module spidev (sudo modprobe spidev) and enable the SPI controller (on a Raspberry Pi: "
           "dtparam=spi=on in config.txt, then reboot)";
}

// A udev rule gives the nodes to a group (Raspberry Pi OS ships one for the group spi).
std::string SpidevMaster::permissionRemedy() const
{
    struct stat info {};
    if (::stat(device_.c_str(), &info) != 0 || info.st_gid == 0)
        return "only root may open it; give the spidev nodes to a group with a udev rule (SUBSYSTEM==\"spidev\", "
               "GROUP=\"spi\", MODE=\"0660\" in /etc/udev/rules.d/), add your user to that group and log in again";
    const struct group *owner = ::getgrgid(info.st_gid);
    const std::string group = owner ? owner->gr_name : std::to_string(info.st_gid);
    return "add your user to the group " + group + " and log in again";
}

void SpidevMaster::send(std::vector<spi_ioc_transfer> &transfers)
{
    if (transfers.empty())
        return;
    const auto size = static_cast<unsigned long>(transfers.size() * sizeof(spi_ioc_transfer));
    if (deviceIoctl(fd_, _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, size), transfers.data()) < 0) {
        const int error = errno;
        std::string text = name() + " failed a transfer: " + std::strerror(error);
        if (error == EMSGSIZE)
            text += " (more than spidev's buffer of " + std::to_string(bufsiz_) + " bytes)";
        if (error == ENODEV || error == ESHUTDOWN)
            text += "; the SPI device is gone";
        throw SpiError(text);
    }
    transfers.clear();
}

std::vector<std::vector<uint8_t>> SpidevMaster::run(const std::vector<SpiCommand> &commands)
{
    std::vector<std::vector<uint8_t>> tx(commands.size()), rx;
    std::vector<std::chrono::microseconds> waits;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        tx[c] = commands[c].out;
        tx[c].resize(commands[c].out.size() + commands[c].readCount, 0xFF);
        waits.push_back(commands[c].waitAfter);
    }
    play(tx, rx, waits);
    std::vector<std::vector<uint8_t>> answers;
    for (std::size_t c = 0; c < commands.size(); ++c)
        answers.emplace_back(rx[c].begin() + static_cast<std::ptrdiff_t>(commands[c].out.size()), rx[c].end());
    return answers;
}

std::vector<std::vector<uint8_t>> SpidevMaster::exchange(const std::vector<std::vector<uint8_t>> &frames,
                                                         const std::vector<std::chrono::microseconds> &waits)
{
    std::vector<std::vector<uint8_t>> tx = frames, rx;
    play(tx, rx, waits);
    return rx;
}

// Each frame's bytes both ways; the kernel reads and writes them in place.
void SpidevMaster::play(std::vector<std::vector<uint8_t>> &tx, std::vector<std::vector<uint8_t>> &rx,
                        const std::vector<std::chrono::microseconds> &waits)
{
    open();
    rx.assign(tx.size(), {});
    Message message;
    const auto flush = [&](bool holdSelect) {
        if (!message.transfers.empty())
            message.transfers.back().cs_change = holdSelect;
        send(message.transfers);
        message.used = 0;
    };
    for (std::size_t c = 0; c < tx.size(); ++c) {
        rx[c].resize(tx[c].size());
        std::size_t at = 0;
        do {
            const std::size_t left = tx[c].size() - at;
            if (message.transfers.size() >= kMaxTransfers || (left > 0 && room(message, bufsiz_) == 0)) {
                flush(at > 0);
                if (left > 0 && room(message, bufsiz_) == 0)
                    throw SpiError(name() + ": spidev's buffer of " + std::to_string(bufsiz_)
                                   + " bytes holds no transfer; load spidev with a larger bufsiz");
            }
            const std::size_t length = std::min(left, room(message, bufsiz_));
            add(message, tx[c].data() + at, rx[c].data() + at, length, clockHz_);
            at += length;
        } while (at < tx[c].size());
        if (waits.at(c).count() > 0 || c + 1 == tx.size()) {
            flush(false);
            if (waits[c].count() > 0)
                sleep(waits[c]);
        } else {
            message.transfers.back().cs_change = 1;
        }
    }
}
