#include "Ch347Usb.h"

namespace {

constexpr const char *kRules = "60-kavlet-ch347.rules";

} // namespace

const UsbDevice &Ch347Usb::device(Model model)
{
    static const UsbDevice t{"CH347T", 0x1A86, 0x55DB, 2, 0x06, 0x86, kPacketSize, kRules,
                             "plug it in; if it is plugged in, set its mode pins to mode 1 (UART + SPI + I2C), "
                             "since in its other modes it shows up as another device"};
    static const UsbDevice f{"CH347F", 0x1A86, 0x55DE, 4, 0x06, 0x86, kPacketSize, kRules, "plug it in"};
    return model == Model::T ? t : f;
}

const UsbErrors &Ch347Usb::errors(Model model)
{
    static const UsbErrors t(device(Model::T));
    static const UsbErrors f(device(Model::F));
    return model == Model::T ? t : f;
}

const std::vector<Ch347Usb::Model> &Ch347Usb::models()
{
    static const std::vector<Model> both{Model::T, Model::F};
    return both;
}
