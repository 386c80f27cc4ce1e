#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What the host needs to know to find one kind of USB adapter and reach its bulk endpoints,
// and what to tell the user about it.
struct UsbDevice {
    // As the user reads it on the board: "CH341A".
    std::string name;
    uint16_t vendor = 0;
    uint16_t product = 0;
    int interface = 0;
    unsigned char outEndpoint = 0;
    unsigned char inEndpoint = 0;
    std::size_t packetSize = 0;
    // The udev rule that gives the seat's user the device, as the README installs it.
    std::string udevRule;
    // Said after "no <name> found (USB vvvv:pppp): " when none is plugged in.
    std::string notFoundRemedy;
};
