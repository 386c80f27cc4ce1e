#include "SimSpidevMaster.h"

SimSpidevMaster::SimSpidevMaster(SimSpidevKernel::Options kernel, int bus, int chipSelect, unsigned kilohertz,
                                 std::filesystem::path devRoot, std::filesystem::path sysRoot, bool chipSelectHigh)
    : SpidevMaster(bus, chipSelect, kilohertz, std::move(devRoot), std::move(sysRoot), chipSelectHigh), kernel_(kernel)
{
}

int SimSpidevMaster::deviceIoctl(int, unsigned long request, void *argument)
{
    return kernel_.ioctl(request, argument);
}

void SimSpidevMaster::sleep(std::chrono::microseconds time)
{
    kernel_.pause(time);
}
