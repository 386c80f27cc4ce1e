#pragma once

#include "I2cDevMaster.h"
#include "SimI2cDevKernel.h"

#include <filesystem>
#include <memory>

class SimByteBus;

// /dev/i2c-N with the kernel behind it replaced by a stand-in that plays the requests on the
// simulated bus: everything of the i2c-dev master runs as on a real bus but the system calls
// past open. Time is the simulated bus's.
class SimI2cDevMaster : public I2cDevMaster {
public:
    SimI2cDevMaster(std::shared_ptr<SimByteBus> bus, const SimI2cDevKernel::Driver &driver, int number,
                    std::filesystem::path devRoot, std::filesystem::path sysRoot);

    SimI2cDevKernel &kernel() { return kernel_; }
    std::chrono::microseconds elapsed() const override;
    void pause(std::chrono::microseconds time) override;

protected:
    int deviceIoctl(int fd, unsigned long request, void *argument) override;

private:
    SimI2cDevKernel kernel_;
};
