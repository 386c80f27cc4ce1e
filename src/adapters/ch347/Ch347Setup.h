#pragma once

#include "Ch347Usb.h"

#include <cstdint>

class UsbBulkPipe;

// What a CH347 needs before either bus is used, as WCH's driver does when it starts: its
// firmware version read (which decides the I2C rates), and on a CH347F the pins set to SPI and
// I2C together. Throws UsbError.
class Ch347Setup {
public:
    // The firmware version, 0x0341 for 3.41.
    static uint16_t prepare(UsbBulkPipe &pipe, Ch347Usb::Model model);
};
