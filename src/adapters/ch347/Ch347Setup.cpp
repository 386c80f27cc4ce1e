#include "Ch347Setup.h"

#include "Ch347Exchange.h"
#include "Ch347Frames.h"
#include "UsbBulkPipe.h"

namespace {

constexpr std::chrono::milliseconds kTimeout{1000};

} // namespace

uint16_t Ch347Setup::prepare(UsbBulkPipe &pipe, Ch347Usb::Model model)
{
    const UsbErrors &errors = Ch347Usb::errors(model);
    pipe.settle(Ch347Usb::kPacketSize, errors);
    Ch347Frames frames;
    frames.firmware();
    if (model == Ch347Usb::Model::F)
        frames.spiAndI2cPins();
    const std::vector<uint8_t> version = Ch347Exchange::run(pipe, errors, frames, kTimeout);
    if (version.size() < 2)
        throw errors.failed(pipe.location(), "tell its firmware", "it answered " + std::to_string(version.size()) + " bytes");
    return static_cast<uint16_t>(version[0] | version[1] << 8);
}
