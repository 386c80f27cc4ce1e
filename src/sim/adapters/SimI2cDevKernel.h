#pragma once

#include "SimByteBus.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

struct i2c_msg;
struct i2c_rdwr_ioctl_data;

// Stands in for the kernel behind /dev/i2c-N: i2c-dev's checks of an I2C_RDWR request, then an
// adapter driver that plays the messages on the simulated bus, with a STOP after the last one or
// after a refusal, and fails with the error numbers its real counterpart returns. Time moves on
// the bus at 100 kHz, as SimI2cMaster counts it. Addresses can be given to a kernel driver
// (at24, ee1004): I2C_SLAVE then answers EBUSY for them, as i2c-dev does, while I2C_RDWR, which
// i2c-dev does not check, still reaches the chip.
class SimI2cDevKernel {
public:
    // What sets one adapter driver apart, as user space sees it.
    struct Driver {
        const char *label;            // for test names
        const char *kernelName;       // its adapter's name in sysfs
        unsigned long functionality;  // what I2C_FUNCS answers
        int addressRefused;           // the error number for an address nobody acknowledges
        int dataRefused;              // and for a refused data byte
        bool writeThenReadOnly;       // carries one message, or a write and a read to one address
        uint16_t maxWrite;            // 0: no limit of its own
        uint16_t maxRead;
        bool stopsBetweenMessages = false; // cannot send a repeated START: a STOP ends every message
    };
    static const Driver kDesignWare;
    static const Driver kBitBanging;
    static const Driver kCp2112;
    static const Driver kI801;
    static const Driver kNoRepeatedStart;

    // One message as the driver received it; the bytes of a write, the length of a read.
    struct Message {
        uint16_t address;
        uint16_t flags;
        uint16_t length;
        std::vector<uint8_t> written;
        bool operator==(const Message &other) const;
        friend void PrintTo(const Message &message, std::ostream *out);
    };

    SimI2cDevKernel(std::shared_ptr<SimByteBus> bus, const Driver &driver);

    // ioctl(2) on the node: its result, or -1 with errno set.
    int ioctl(unsigned long request, void *argument);

    // Every I2C_RDWR request that reached the driver since recording was switched on, its
    // messages in order. Off by default: a long run would keep millions of them.
    void setRecording(bool on) { recording_ = on; }
    const std::vector<std::vector<Message>> &requests() const { return requests_; }
    // The next transfer fails with this error number before it reaches the chip, as when the
    // driver finds the bus busy or loses arbitration.
    void failNextTransfer(int error) { nextFailure_ = error; }
    SimByteBus &bus() { return *bus_; }
    // A kernel driver is bound to the device at that address.
    void bindDriver(uint16_t address) { bound_.insert(address); }

private:
    int readWrite(const i2c_rdwr_ioctl_data &request);
    int setAddress(unsigned long request, uintptr_t address) const;
    int driverRefuses(const i2c_msg *messages, uint32_t count) const;
    int play(const i2c_msg &message);
    bool send(uint8_t value);
    static int fail(int error);

    std::shared_ptr<SimByteBus> bus_;
    Driver driver_;
    bool recording_ = false;
    std::vector<std::vector<Message>> requests_;
    int nextFailure_ = 0;
    std::set<uint16_t> bound_;
};
