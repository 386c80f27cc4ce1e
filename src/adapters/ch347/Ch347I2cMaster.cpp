#include "Ch347I2cMaster.h"

#include <algorithm>

namespace {

constexpr uint16_t kFirmwareWithMoreRates = 0x0341;

} // namespace

WchI2cMaster::Chip Ch347I2cMaster::chip(Ch347Usb::Model model, uint16_t firmware)
{
    std::vector<unsigned> byCode{20, 100, 400, 750};
    if (model == Ch347Usb::Model::F || firmware >= kFirmwareWithMoreRates)
        byCode.insert(byCode.end(), {50, 200, 1000});
    return {Ch347Usb::device(model).name, {Ch347Usb::kPacketSize, 63, true, 0x07}, &Ch347Usb::errors(model),
            byCode, 0xFF, 0x01, 0, true};
}

std::vector<unsigned> Ch347I2cMaster::rates(Ch347Usb::Model model, uint16_t firmware)
{
    std::vector<unsigned> rates = chip(model, firmware).rates;
    std::sort(rates.begin(), rates.end());
    return rates;
}

Ch347I2cMaster::Ch347I2cMaster(std::shared_ptr<UsbBulkPipe> pipe, Ch347Usb::Model model, uint16_t firmware,
                               unsigned kilohertz)
    : WchI2cMaster(std::move(pipe), chip(model, firmware), speedFor(chip(model, firmware), kilohertz))
{
}
