#pragma once

#include "UsbDevice.h"
#include "UsbErrors.h"

#include <cstddef>

// The CH341A in its I2C/SPI mode as USB shows it: one interface with a bulk endpoint each way,
// full speed, and the texts its failures are told in.
class Ch341aUsb {
public:
    static constexpr std::size_t kPacketSize = 32;

    static const UsbDevice &device();
    static const UsbErrors &errors();
};
