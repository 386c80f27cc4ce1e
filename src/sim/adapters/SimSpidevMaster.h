#pragma once

#include "SimSpidevKernel.h"
#include "SpidevMaster.h"

#include <filesystem>

// /dev/spidevB.C with the kernel behind it replaced by a stand-in that plays the messages on the
// chip in its socket: everything of the spidev master runs as on a real bus but the system calls
// past open. The host's sleeps pass on the stand-in's clock.
class SimSpidevMaster : public SpidevMaster {
public:
    SimSpidevMaster(SimSpidevKernel::Options kernel, int bus, int chipSelect, unsigned kilohertz,
                    std::filesystem::path devRoot, std::filesystem::path sysRoot, bool chipSelectHigh = false);

    SimSpidevKernel &kernel() { return kernel_; }

protected:
    int deviceIoctl(int fd, unsigned long request, void *argument) override;
    void sleep(std::chrono::microseconds time) override;

private:
    SimSpidevKernel kernel_;
};
