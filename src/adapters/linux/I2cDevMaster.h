#pragma once

#include "I2cDevProbe.h"
#include "I2cMaster.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

// A master behind the kernel's i2c-dev interface (/dev/i2c-N). A transfer is one I2C_RDWR
// request with all its messages, so the adapter's driver puts the repeated STARTs between them
// and one STOP at the end. Needs an adapter that speaks plain I2C; one that only speaks SMBus is
// refused at open. No root needed, only access to the node (usually the group i2c).
class I2cDevMaster : public I2cMaster {
public:
    // What i2c-dev takes in one I2C_RDWR request.
    static constexpr std::size_t kMaxMessageLength = 8192;
    static constexpr std::size_t kMaxMessages = 42;

    explicit I2cDevMaster(int busNumber, std::filesystem::path devRoot = "/dev", std::filesystem::path sysRoot = "/sys");
    ~I2cDevMaster() override;
    I2cDevMaster(const I2cDevMaster &) = delete;
    I2cDevMaster &operator=(const I2cDevMaster &) = delete;

    // Opens the node and checks that the adapter speaks plain I2C; nothing when already open.
    // Throws I2cError with the reason and, where there is one, what to do.
    void open();
    bool isOpen() const { return fd_ >= 0; }

    // Addresses a kernel driver owns (at24, ee1004) are refused, as i2c-tools refuse them;
    // forced, they are used, and told once each. For one run only: nothing is kept.
    void forceDriverOwned(std::function<void(const std::string &)> tell) { forcedNotice_ = std::move(tell); }

    // Opens first when needed; no messages, no request. Messages longer than the adapter
    // carries, or more than kMaxMessages, or to an address a kernel driver owns, are refused
    // before they reach the kernel.
    void transfer(I2cMessage *messages, std::size_t count) override;
    std::string name() const override { return bus_.label(); }
    std::size_t maxReadLength() const override { return limits_.maxRead; }
    std::size_t maxWriteLength() const override { return limits_.maxWrite; }

protected:
    // The one way to the driver, so tests can stand in for the kernel.
    virtual int deviceIoctl(int fd, unsigned long request, void *argument);

private:
    // What user space cannot ask an adapter but must know about some drivers.
    struct Limits {
        std::size_t maxRead;
        std::size_t maxWrite;
        bool timeoutIsRefusal;
    };
    static Limits limitsFor(const std::string &kernelName);

    void describe();
    void close();
    void checkFunctionality(int fd);
    void checkLimits(const I2cMessage *messages, std::size_t count) const;
    void checkOwner(uint16_t address);
    std::string driverOf(uint16_t address) const;
    std::string ownerRefusal(uint16_t address) const;
    std::string openFailure(int error) const;
    std::string permissionRemedy() const;
    [[noreturn]] void throwTransferError(int error, uint16_t address) const;

    int number_;
    std::filesystem::path devRoot_;
    std::filesystem::path sysRoot_;
    I2cDevBus bus_;
    Limits limits_;
    int fd_ = -1;
    std::function<void(const std::string &)> forcedNotice_;
    std::set<uint16_t> checked_;
};
