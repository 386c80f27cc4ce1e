#include "I2cMaster.h"

#include <cstdint>
#include <thread>

I2cMaster::WriteThenPoll I2cMaster::writeThenPoll(I2cMessage &write, std::chrono::microseconds, I2cMessage &)
{
    transfer(&write, 1);
    return {false, std::chrono::microseconds(0)};
}

std::size_t I2cMaster::maxReadLength() const
{
    return SIZE_MAX;
}

std::size_t I2cMaster::maxWriteLength() const
{
    return SIZE_MAX;
}

std::chrono::microseconds I2cMaster::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void I2cMaster::pause(std::chrono::microseconds time)
{
    std::this_thread::sleep_for(time);
}
