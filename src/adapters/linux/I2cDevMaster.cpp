#include "I2cDevMaster.h"

#include "I2cError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static_assert(I2cDevMaster::kMaxMessages == I2C_RDWR_IOCTL_MAX_MSGS, "i2c-dev's message limit");

namespace {

std::string hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// How sysfs names the device at an address of a bus: "1-0050".
std::string clientName(int bus, uint16_t address)
{
    char text[24];
    std::snprintf(text, sizeof text, "%d-%04x", bus, address);
    return text;
}

std::string systemReason(int error, const char *hint)
{
    return std::string(std::strerror(error)) + (hint ? std::string(" (") + hint + ")" : "");
}

// What the usual errors of adapter drivers mean beyond their text.
const char *hintFor(int error)
{
    switch (error) {
    case EAGAIN: return "lost arbitration: another master is using the bus";
    case ETIMEDOUT: return "a chip may be holding SCL or SDA low, or stretching the clock too long";
    case EBUSY: return "the bus stayed busy: a line may be held low";
    case EOPNOTSUPP: return "the adapter's driver cannot carry this number or length of messages";
    case EIO: return "the adapter reports a bus fault or a refused data byte";
    case ENODEV:
    case ESHUTDOWN: return "the adapter is gone or asleep";
    default: return nullptr;
    }
}

} // namespace

I2cDevMaster::I2cDevMaster(int busNumber, std::filesystem::path devRoot, std::filesystem::path sysRoot)
    : number_(busNumber), devRoot_(std::move(devRoot)), sysRoot_(std::move(sysRoot))
{
    describe();
}

I2cDevMaster::~I2cDevMaster()
{
    close();
}

// The CP2112 carries at most 61 bytes in a write and 512 in a read, and reports an address
// nobody acknowledges as a timeout (its status "timeout, address NACKed"), as it does a bus
// held low; hid-cp2112 passes both on as ETIMEDOUT.
I2cDevMaster::Limits I2cDevMaster::limitsFor(const std::string &kernelName)
{
    if (kernelName.rfind("CP2112 SMBus Bridge", 0) == 0)
        return {512, 61, true};
    return {kMaxMessageLength, kMaxMessageLength, false};
}

// The name is read again at each open: a USB adapter may have been plugged in since.
void I2cDevMaster::describe()
{
    bus_ = describeI2cDevBus(number_, devRoot_, sysRoot_);
    limits_ = limitsFor(bus_.kernelName);
}

void I2cDevMaster::open()
{
    if (fd_ >= 0)
        return;
    describe();
    const int fd = ::open(bus_.device.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw I2cError(openFailure(errno));
    try {
        checkFunctionality(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    fd_ = fd;
}

void I2cDevMaster::close()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    checked_.clear();
}

// Combined transfers need I2C_FUNC_I2C. PC chipset SMBus controllers (i801, piix4 …) and some
// USB bridges only carry SMBus commands: a command byte and at most 32 data bytes.
void I2cDevMaster::checkFunctionality(int fd)
{
    unsigned long functions = 0;
    if (deviceIoctl(fd, I2C_FUNCS, &functions) != 0)
        throw I2cError(name() + " is not an I2C bus: " + std::strerror(errno));
    if (!(functions & I2C_FUNC_I2C)) {
        throw I2cError(name() + " only speaks SMBus: an EEPROM needs plain I2C transfers (a word address"
                                " written, then the data read after a repeated START), which this adapter"
                                " cannot send; choose another adapter");
    }
}

std::string I2cDevMaster::openFailure(int error) const
{
    const std::string device = bus_.device.string();
    if (error == EACCES || error == EPERM)
        return "permission denied on " + device + ": " + permissionRemedy();
    if (error != ENOENT)
        return "cannot open " + device + ": " + std::strerror(error);
    const std::vector<I2cDevBus> buses = listI2cDevBuses(devRoot_, sysRoot_);
    if (!buses.empty()) {
        std::string known;
        for (const I2cDevBus &bus : buses)
            known += (known.empty() ? "" : ", ") + bus.label();
        return device + " does not exist: the system shows " + known;
    }
    // The class folder appears with the module, buses or not.
    std::error_code ignored;
    if (std::filesystem::exists(sysRoot_ / "class/i2c-dev", ignored))
        return device + " does not exist: the system shows no I2C bus (is the adapter plugged in?)";
    return device + " does not exist: load the module i2c-dev (sudo modprobe i2c-dev)";
}

// Distributions give the nodes to a group with a udev rule (Debian's i2c-tools: the group i2c).
std::string I2cDevMaster::permissionRemedy() const
{
    struct stat info {};
    if (::stat(bus_.device.c_str(), &info) != 0 || info.st_gid == 0)
        return "only root may open it; install i2c-tools, whose udev rule gives the I2C nodes to the group"
               " i2c, then add your user to the group i2c and log in again";
    const struct group *owner = ::getgrgid(info.st_gid);
    const std::string group = owner ? owner->gr_name : std::to_string(info.st_gid);
    return "add your user to the group " + group + " and log in again";
}

void I2cDevMaster::transfer(I2cMessage *messages, std::size_t count)
{
    if (count == 0)
        return;
    open();
    checkLimits(messages, count);
    for (std::size_t i = 0; i < count; ++i)
        checkOwner(messages[i].address);
    std::vector<i2c_msg> kernelMessages(count);
    for (std::size_t i = 0; i < count; ++i) {
        kernelMessages[i].addr = messages[i].address;
        kernelMessages[i].flags = messages[i].read ? I2C_M_RD : 0;
        kernelMessages[i].len = static_cast<__u16>(messages[i].length);
        kernelMessages[i].buf = messages[i].data;
    }
    i2c_rdwr_ioctl_data request{kernelMessages.data(), static_cast<__u32>(count)};
    const int result = deviceIoctl(fd_, I2C_RDWR, &request);
    if (result < 0)
        throwTransferError(errno, messages[0].address);
    if (static_cast<std::size_t>(result) != count) {
        throw I2cError(name() + " carried only " + std::to_string(result) + " of " + std::to_string(count)
                       + " messages");
    }
}

void I2cDevMaster::checkLimits(const I2cMessage *messages, std::size_t count) const
{
    if (count > kMaxMessages) {
        throw I2cError(name() + " takes at most " + std::to_string(kMaxMessages) + " messages in one transfer, not "
                       + std::to_string(count));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const I2cMessage &message = messages[i];
        if (message.address > 0x7F)
            throw I2cError(hex(message.address) + " is not a 7-bit address");
        const std::size_t limit = message.read ? limits_.maxRead : limits_.maxWrite;
        if (message.length > limit) {
            throw I2cError(name() + (message.read ? " reads" : " writes") + " at most " + std::to_string(limit)
                           + " bytes in one message, not " + std::to_string(message.length));
        }
    }
}

// I2C_RDWR reaches any address; I2C_SLAVE answers EBUSY where a kernel driver is bound, which
// is how i2c-tools tell a chip the kernel uses (a memory module's SPD, a board's ID EEPROM).
void I2cDevMaster::checkOwner(uint16_t address)
{
    if (checked_.count(address))
        return;
    void *const argument = reinterpret_cast<void *>(static_cast<uintptr_t>(address));
    if (deviceIoctl(fd_, I2C_SLAVE, argument) != 0) {
        if (errno != EBUSY)
            throw I2cError("cannot address " + hex(address) + " on " + name() + ": " + std::strerror(errno));
        if (!forcedNotice_)
            throw I2cError(ownerRefusal(address));
        if (deviceIoctl(fd_, I2C_SLAVE_FORCE, argument) != 0)
            throw I2cError("cannot address " + hex(address) + " on " + name() + ": " + std::strerror(errno));
        forcedNotice_(hex(address) + " on " + name() + " belongs to " + driverOf(address)
                      + "; used anyway for this run, as --force asks");
    }
    checked_.insert(address);
}

// The driver's name is the last part of the client's driver link in sysfs.
std::string I2cDevMaster::driverOf(uint16_t address) const
{
    std::error_code error;
    const std::filesystem::path link =
        std::filesystem::read_symlink(sysRoot_ / "bus/i2c/devices" / clientName(number_, address) / "driver", error);
    return error ? std::string("a kernel driver") : "the kernel's driver " + link.filename().string();
}

std::string I2cDevMaster::ownerRefusal(uint16_t address) const
{
    const std::string client = clientName(number_, address);
    const std::filesystem::path device = sysRoot_ / "bus/i2c/devices" / client;
    std::string message = hex(address) + " on " + name() + " belongs to " + driverOf(address)
                          + ", which may be using the chip: Kavlet leaves it alone.";
    std::error_code error;
    if (std::filesystem::exists(device / "eeprom", error))
        message += " Its contents can be read through " + (device / "eeprom").string() + ".";
    const std::filesystem::path link = std::filesystem::read_symlink(device / "driver", error);
    const std::string unbind = error ? "unbind its driver"
                                     : "unbind the driver (echo " + client + " | sudo tee "
                                           + (sysRoot_ / "bus/i2c/drivers" / link.filename() / "unbind").string() + ")";
    return message + " To use the chip here, " + unbind + ", or run once with --force";
}

// Drivers report an address nobody acknowledges as ENXIO (i2c-algo-bit, i801, MCP2221 …) or
// EREMOTEIO (DesignWare, BCM2835 …); the kernel does not say which message was refused.
void I2cDevMaster::throwTransferError(int error, uint16_t address) const
{
    const bool refused = error == ENXIO || error == EREMOTEIO || (error == ETIMEDOUT && limits_.timeoutIsRefusal);
    if (!refused)
        throw I2cError("transfer on " + name() + " failed: " + systemReason(error, hintFor(error)));
    std::string message = "no chip answers at " + hex(address) + " on " + name();
    if (error == ETIMEDOUT)
        message += " (or its bus is stuck: this adapter reports both alike)";
    throw NoAcknowledge(address, message);
}

int I2cDevMaster::deviceIoctl(int fd, unsigned long request, void *argument)
{
    return ::ioctl(fd, request, argument);
}
