#include "SimI2cDevKernel.h"

#include "SimI2cMaster.h"

#include <cerrno>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace {

constexpr uint64_t kClockUs = SimI2cMaster::kClockUs;

} // namespace

// i2c-designware-common.c: every NOACK abort, address or data, comes back as EREMOTEIO.
const SimI2cDevKernel::Driver SimI2cDevKernel::kDesignWare = {
    "DesignWare", "Synopsys DesignWare I2C adapter", I2C_FUNC_I2C | I2C_FUNC_10BIT_ADDR | I2C_FUNC_SMBUS_EMUL,
    EREMOTEIO, EREMOTEIO, false, 0, 0};

// i2c-algo-bit.c (i2c-gpio and most bit-banged buses): ENXIO for the address, EIO for a data byte.
const SimI2cDevKernel::Driver SimI2cDevKernel::kBitBanging = {
    "BitBanging", "i2c-gpio1",
    I2C_FUNC_I2C | I2C_FUNC_NOSTART | I2C_FUNC_SMBUS_EMUL_ALL | I2C_FUNC_10BIT_ADDR | I2C_FUNC_PROTOCOL_MANGLING,
    ENXIO, EIO, false, 0, 0};

// hid-cp2112.c: the chip's status "timeout, address NACKed" becomes ETIMEDOUT; one write of up to
// 61 bytes, one read of 1 to 512, or a write of up to 16 followed by such a read.
const SimI2cDevKernel::Driver SimI2cDevKernel::kCp2112 = {
    "Cp2112", "CP2112 SMBus Bridge on hidraw0",
    I2C_FUNC_I2C | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA
        | I2C_FUNC_SMBUS_BLOCK_DATA | I2C_FUNC_SMBUS_I2C_BLOCK | I2C_FUNC_SMBUS_PROC_CALL
        | I2C_FUNC_SMBUS_BLOCK_PROC_CALL,
    ETIMEDOUT, EIO, true, 61, 512};

// i2c-i801.c: the PC chipset's SMBus controller, no plain I2C transfers at all.
const SimI2cDevKernel::Driver SimI2cDevKernel::kI801 = {
    "I801", "SMBus I801 adapter at efa0",
    I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE | I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA
        | I2C_FUNC_SMBUS_BLOCK_DATA | I2C_FUNC_SMBUS_I2C_BLOCK,
    ENXIO, ENXIO, false, 0, 0};

// A controller that ends each message with a STOP: the kernel's combined transfer reaches the
// chip as separate transfers, so a word address is followed by a STOP, not a repeated START.
const SimI2cDevKernel::Driver SimI2cDevKernel::kNoRepeatedStart = {
    "NoRepeatedStart", "Simple I2C controller", I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL, ENXIO, EIO, false, 0, 0, true};

bool SimI2cDevKernel::Message::operator==(const Message &other) const
{
    return address == other.address && flags == other.flags && length == other.length && written == other.written;
}

void PrintTo(const SimI2cDevKernel::Message &message, std::ostream *out)
{
    *out << std::hex << "{addr 0x" << message.address << " flags 0x" << message.flags << std::dec << " len "
         << message.length << ":" << std::hex;
    for (uint8_t byte : message.written)
        *out << ' ' << unsigned(byte);
    *out << std::dec << '}';
}

SimI2cDevKernel::SimI2cDevKernel(std::shared_ptr<SimByteBus> bus, const Driver &driver)
    : bus_(std::move(bus)), driver_(driver)
{
}

int SimI2cDevKernel::fail(int error)
{
    errno = error;
    return -1;
}

int SimI2cDevKernel::ioctl(unsigned long request, void *argument)
{
    switch (request) {
    case I2C_FUNCS:
        *static_cast<unsigned long *>(argument) = driver_.functionality;
        return 0;
    case I2C_RDWR:
        return readWrite(*static_cast<const i2c_rdwr_ioctl_data *>(argument));
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE:
        return setAddress(request, reinterpret_cast<uintptr_t>(argument));
    default:
        return fail(ENOTTY);
    }
}

// i2c-dev's checks, in its order, before anything reaches the driver.
int SimI2cDevKernel::readWrite(const i2c_rdwr_ioctl_data &request)
{
    if (!request.msgs || request.nmsgs == 0 || request.nmsgs > I2C_RDWR_IOCTL_MAX_MSGS)
        return fail(EINVAL);
    if (!(driver_.functionality & I2C_FUNC_I2C))
        return fail(EOPNOTSUPP);
    for (uint32_t i = 0; i < request.nmsgs; ++i) {
        if (request.msgs[i].len > 8192)
            return fail(EINVAL);
    }

    if (recording_) {
        std::vector<Message> received;
        for (uint32_t i = 0; i < request.nmsgs; ++i) {
            const i2c_msg &message = request.msgs[i];
            const bool read = message.flags & I2C_M_RD;
            received.push_back({message.addr, message.flags, message.len,
                                read ? std::vector<uint8_t>{} : std::vector<uint8_t>(message.buf, message.buf + message.len)});
        }
        requests_.push_back(received);
    }

    if (const int error = driverRefuses(request.msgs, request.nmsgs))
        return fail(error);
    if (nextFailure_) {
        const int error = nextFailure_;
        nextFailure_ = 0;
        return fail(error);
    }
    int result = static_cast<int>(request.nmsgs);
    for (uint32_t i = 0; i < request.nmsgs && result > 0; ++i) {
        if (i > 0 && driver_.stopsBetweenMessages) {
            bus_->advance(kClockUs);
            bus_->stop();
        }
        bus_->advance(kClockUs);
        bus_->start();
        if (const int error = play(request.msgs[i]))
            result = -error;
    }
    bus_->advance(kClockUs);
    bus_->stop();
    return result < 0 ? fail(-result) : result;
}

// i2c-dev's I2C_SLAVE: a 7-bit address, and not one a bound driver owns unless forced.
int SimI2cDevKernel::setAddress(unsigned long request, uintptr_t address) const
{
    if (address > 0x7F)
        return fail(EINVAL);
    if (request == I2C_SLAVE && bound_.count(static_cast<uint16_t>(address)))
        return fail(EBUSY);
    return 0;
}

int SimI2cDevKernel::driverRefuses(const i2c_msg *messages, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i) {
        const bool read = messages[i].flags & I2C_M_RD;
        const uint16_t limit = read ? driver_.maxRead : driver_.maxWrite;
        if (limit && (messages[i].len > limit || (read && messages[i].len == 0)))
            return EINVAL;
    }
    if (!driver_.writeThenReadOnly || count == 1)
        return 0;
    const bool writeThenRead = count == 2 && !(messages[0].flags & I2C_M_RD) && (messages[1].flags & I2C_M_RD)
                               && messages[0].addr == messages[1].addr;
    if (!writeThenRead)
        return EOPNOTSUPP;
    return messages[0].len > 16 ? EINVAL : 0;
}

bool SimI2cDevKernel::send(uint8_t value)
{
    bus_->advance(9 * kClockUs);
    return bus_->write(value);
}

int SimI2cDevKernel::play(const i2c_msg &message)
{
    const bool read = message.flags & I2C_M_RD;
    if (!send(static_cast<uint8_t>(message.addr << 1 | (read ? 1 : 0))))
        return driver_.addressRefused;
    for (uint16_t i = 0; i < message.len; ++i) {
        if (read) {
            bus_->advance(9 * kClockUs);
            message.buf[i] = bus_->read();
        } else if (!send(message.buf[i])) {
            return driver_.dataRefused;
        }
    }
    return 0;
}
