#pragma once

#include "UsbDevice.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// FTDI's high-speed MPSSE chips as USB shows them (vendor 0403), from their datasheets (FT232H
// DS_FT232H, FT2232H DS_FT2232H, FT4232H DS_FT4232H: product ids, bcdDevice, buffers, which
// channels carry an MPSSE) and libftdi1's ftdi_set_interface (channel A..D is interface 0..3,
// bulk IN 0x81 + 2n, OUT 0x02 + 2n, 512-byte packets at high speed).
struct FtdiChip {
    std::string name;
    uint16_t product;
    uint16_t bcdDevice;
    unsigned channels;
    // Channels A.. that have an MPSSE.
    unsigned mpsseChannels;
    // Per channel, in bytes: what the chip holds of the host's commands and of its answers.
    std::size_t txBuffer;
    std::size_t rxBuffer;
    // Command 0x9E: outputs that drive only zero (open drain), what I2C needs.
    bool driveZero;
};

class FtdiUsb {
public:
    static constexpr uint16_t kVendor = 0x0403;
    static constexpr std::size_t kPacketSize = 512;
    // Every IN packet starts with two status bytes: the modem status (bit 0 always set) and the
    // line status (the kernel's ftdi_sio.h).
    static constexpr std::size_t kStatusBytes = 2;

    static const std::vector<FtdiChip> &chips();
    // Null for a product that is none of them.
    static const FtdiChip *byProduct(uint16_t product);
    static const FtdiChip &byName(const std::string &name);

    // The identity the USB layer's failure texts use for a chip's channel (0 = A).
    static UsbDevice device(const FtdiChip &chip, unsigned channel);
    static char channelLetter(unsigned channel) { return static_cast<char>('A' + channel); }
};
