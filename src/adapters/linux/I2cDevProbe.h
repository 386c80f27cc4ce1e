#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What the kernel tells about its I2C buses through the i2c-dev module. The roots are
// parameters so tests can point them at a fake tree.

// One /dev/i2c-N with the name its adapter driver gave it.
struct I2cDevBus {
    int number = -1;
    std::filesystem::path device;
    std::string kernelName; // empty when sysfs has none

    // "/dev/i2c-1 (CP2112 SMBus Bridge on hidraw0)", or the path alone without a name.
    std::string label() const;
};

// Bus N as the roots show it, whether or not its node exists.
I2cDevBus describeI2cDevBus(int number, const std::filesystem::path &devRoot = "/dev",
                            const std::filesystem::path &sysRoot = "/sys");

// Every /dev/i2c-N, by N.
std::vector<I2cDevBus> listI2cDevBuses(const std::filesystem::path &devRoot = "/dev",
                                       const std::filesystem::path &sysRoot = "/sys");
