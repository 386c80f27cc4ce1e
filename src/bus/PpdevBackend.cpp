#include "PpdevBackend.h"

#include "ParportProbe.h"
#include "PortError.h"
#include "TPORT.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Control bit 5 turns the data lines into inputs on a bidirectional port.
constexpr uint8_t kDirectionBit = 0x20;

// The registers are named by the configured base; an address outside it is taken as a base.
uint16_t baseFor(uint16_t address)
{
    if (address >= DataPort && address - DataPort <= 2)
        return DataPort;
    return address;
}

std::string knownPorts(const std::filesystem::path &procRoot)
{
    std::string list;
    for (const auto &[number, base] : listParportBases(procRoot))
        list += (list.empty() ? "" : ", ") + portHex(base) + " (/dev/parport" + std::to_string(number) + ")";
    return list;
}

} // namespace

PpdevBackend::PpdevBackend(std::filesystem::path procRoot, std::filesystem::path devRoot)
    : procRoot_(std::move(procRoot)), devRoot_(std::move(devRoot))
{
}

PpdevBackend::~PpdevBackend()
{
    close();
}

uint8_t PpdevBackend::read(uint16_t address)
{
    openFor(address);
    unsigned char value = 0;
    switch (address - base_) {
    case 0: ioctlOrThrow(PPRDATA, &value, "reading the data register of"); break;
    case 1: ioctlOrThrow(PPRSTATUS, &value, "reading the status register of"); break;
    default: ioctlOrThrow(PPRCONTROL, &value, "reading the control register of"); break;
    }
    return value;
}

void PpdevBackend::write(uint16_t address, uint8_t value)
{
    openFor(address);
    unsigned char byte = value;
    switch (address - base_) {
    case 0: ioctlOrThrow(PPWDATA, &byte, "writing the data register of"); break;
    case 1: break; // the status register is read-only on the hardware too
    default: writeControl(value); break;
    }
}

// The driver keeps the direction bit out of PPWCONTROL and, when it is set there, turns the data
// lines to input for good (SCL would no longer be driven). The bit goes through PPDATADIR instead,
// so the register takes the whole byte as it does on the hardware.
void PpdevBackend::writeControl(uint8_t value)
{
    setDataReversed((value & kDirectionBit) != 0);
    unsigned char byte = value & static_cast<uint8_t>(~kDirectionBit);
    ioctlOrThrow(PPWCONTROL, &byte, "writing the control register of");
}

void PpdevBackend::setDataReversed(bool reversed)
{
    if (reversed == dataReversed_)
        return;
    int direction = reversed ? 1 : 0;
    ioctlOrThrow(PPDATADIR, &direction, "switching the data lines of");
    dataReversed_ = reversed;
}

void PpdevBackend::openFor(uint16_t address)
{
    if (fd_ >= 0 && address >= base_ && address - base_ <= 2)
        return;
    close();
    const uint16_t base = baseFor(address);
    const std::optional<int> number = findParportForBase(procRoot_, base);
    if (!number) {
        const std::string known = knownPorts(procRoot_);
        throw PortError("no parallel port at " + portHex(base) + ": "
                        + (known.empty() ? "the system shows none (load the modules parport_pc and ppdev)"
                                         : "choose one of " + known + " in the port setup"));
    }
    const std::filesystem::path device = devRoot_ / ("parport" + std::to_string(*number));
    const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            throw PortError("permission denied on " + device.string() + ": add your user to the group lp and log in again");
        if (error == ENOENT)
            throw PortError(device.string() + " does not exist: load the module ppdev");
        throw PortError("cannot open " + device.string() + ": " + std::strerror(error));
    }
    if (deviceIoctl(fd, PPCLAIM, nullptr) != 0) {
        const int error = errno;
        ::close(fd);
        throw PortError("cannot claim " + device.string() + ": " + std::strerror(error)
                        + " (is another program using the port?)");
    }
    fd_ = fd;
    base_ = base;
    device_ = device;
    // The data lines carry SCL: start driving them whatever the last user left.
    dataReversed_ = true;
    setDataReversed(false);
}

void PpdevBackend::close()
{
    if (fd_ < 0)
        return;
    deviceIoctl(fd_, PPRELEASE, nullptr);
    ::close(fd_);
    fd_ = -1;
}

int PpdevBackend::deviceIoctl(int fd, unsigned long request, void *argument)
{
    return ::ioctl(fd, request, argument);
}

void PpdevBackend::ioctlOrThrow(unsigned long request, void *argument, const char *what)
{
    if (deviceIoctl(fd_, request, argument) != 0)
        throw PortError(std::string(what) + " " + device_.string() + " failed: " + std::strerror(errno));
}
