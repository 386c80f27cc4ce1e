#include "Ch341aUsb.h"

const UsbDevice &Ch341aUsb::device()
{
    static const UsbDevice ch341a{
        "CH341A", 0x1A86, 0x5512, 0, 0x02, 0x82, kPacketSize, "60-kavlet-ch341a.rules",
        "plug it in; if it is plugged in, set its mode jumper to I2C/SPI, since in serial mode it shows "
        "up as another device"};
    return ch341a;
}

const UsbErrors &Ch341aUsb::errors()
{
    static const UsbErrors errors(device());
    return errors;
}
