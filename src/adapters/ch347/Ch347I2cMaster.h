#pragma once

#include "Ch347Usb.h"
#include "WchI2cMaster.h"

#include <cstdint>
#include <memory>
#include <vector>

// The CH347's I2C side: the WCH I2C stream in 512-byte packets, up to 63 bytes a command, and
// every byte sent answered with its acknowledge, 01 when acknowledged and 00 when not (WCH's
// Linux driver, ch34x_mphsi_master_i2c.c, where the CH341A's answer has bit 7 set when refused).
// Its rates by speed code, as that driver's header lists them: 0 20 kHz, 1 100 kHz, 2 400 kHz,
// 3 750 kHz on every firmware; 4 50 kHz, 5 200 kHz, 6 1 MHz on a CH347F or a CH347T whose
// firmware is 3.41 or later (the driver refuses codes above 3 on older ones; its README lists
// 20, 100, 400, 750 kHz and 1 MHz). The header's code 7 (2 MHz) is in no list and not offered.
// What the chip answers after a refused byte is documented nowhere (WCH's library has a switch
// to go on after one, so by default it may stop): a short answer that shows a refusal is taken
// as the refusal, not waited on.
class Ch347I2cMaster : public WchI2cMaster {
public:
    Ch347I2cMaster(std::shared_ptr<UsbBulkPipe> pipe, Ch347Usb::Model model, uint16_t firmware, unsigned kilohertz);

    // The rates the board offers, slowest first.
    static std::vector<unsigned> rates(Ch347Usb::Model model, uint16_t firmware);
    static Chip chip(Ch347Usb::Model model, uint16_t firmware);
};
