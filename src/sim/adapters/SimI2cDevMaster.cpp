#include "SimI2cDevMaster.h"

#include "SimByteBus.h"

SimI2cDevMaster::SimI2cDevMaster(std::shared_ptr<SimByteBus> bus, const SimI2cDevKernel::Driver &driver,
                                 int number, std::filesystem::path devRoot, std::filesystem::path sysRoot)
    : I2cDevMaster(number, std::move(devRoot), std::move(sysRoot)), kernel_(std::move(bus), driver)
{
}

std::chrono::microseconds SimI2cDevMaster::elapsed() const
{
    return std::chrono::microseconds(const_cast<SimI2cDevKernel &>(kernel_).bus().nowUs());
}

void SimI2cDevMaster::pause(std::chrono::microseconds time)
{
    kernel_.bus().advance(static_cast<uint64_t>(time.count()));
}

int SimI2cDevMaster::deviceIoctl(int, unsigned long request, void *argument)
{
    return kernel_.ioctl(request, argument);
}
