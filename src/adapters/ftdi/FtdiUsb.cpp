#include "FtdiUsb.h"

#include <stdexcept>

const std::vector<FtdiChip> &FtdiUsb::chips()
{
    // Buffers: FT232H 1 kB each way; FT2232H 4 kB and FT4232H 2 kB each way per channel. Only
    // the FT4232H's channels A and B have an MPSSE; drive-zero (0x9E) is the FT232H's alone.
    static const std::vector<FtdiChip> known = {
        {"FT232H", 0x6014, 0x0900, 1, 1, 1024, 1024, true},
        {"FT2232H", 0x6010, 0x0700, 2, 2, 4096, 4096, false},
        {"FT4232H", 0x6011, 0x0800, 4, 2, 2048, 2048, false},
    };
    return known;
}

const FtdiChip *FtdiUsb::byProduct(uint16_t product)
{
    for (const FtdiChip &chip : chips()) {
        if (chip.product == product)
            return &chip;
    }
    return nullptr;
}

const FtdiChip &FtdiUsb::byName(const std::string &name)
{
    for (const FtdiChip &chip : chips()) {
        if (chip.name == name)
            return chip;
    }
    throw std::invalid_argument("no FTDI chip called " + name);
}

UsbDevice FtdiUsb::device(const FtdiChip &chip, unsigned channel)
{
    UsbDevice device;
    device.name = chip.name + " channel " + channelLetter(channel);
    device.vendor = kVendor;
    device.product = chip.product;
    device.interface = static_cast<int>(channel);
    device.inEndpoint = static_cast<unsigned char>(0x81 + 2 * channel);
    device.outEndpoint = static_cast<unsigned char>(0x02 + 2 * channel);
    device.packetSize = kPacketSize;
    device.udevRule = "60-kavlet-ftdi.rules";
    return device;
}
