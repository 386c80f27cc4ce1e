#pragma once

#include "UsbDevice.h"
#include "UsbErrors.h"

#include <cstddef>
#include <vector>

// The CH347 as USB shows it, in the two forms boards carry. Both are high-speed devices whose
// SPI/I2C interface has one bulk endpoint each way, 0x06 and 0x86, of 512 bytes:
//   CH347T in mode 1 (UART + SPI + I2C), 1a86:55db, interface 2;
//   CH347F, 1a86:55de, interface 4.
// Ids and interfaces as WCH's Linux driver (ch34x_mphsi_master_usb.c) matches them, flashrom's
// ch347_spi.c and ufprog's ch347-libusb.c open them; the endpoints as flashrom, ufprog and
// spi-nand-prog's ch347.h address them (WCH's driver takes them from the descriptors); 512 bytes
// as WCH's driver header says (CH347_USB_BULK_EPSIZE) and flashrom's comment reads in the
// descriptor. The CH347T's other modes show other ids and are not driven here.
class Ch347Usb {
public:
    enum class Model { T, F };
    static constexpr std::size_t kPacketSize = 512;

    static const UsbDevice &device(Model model);
    static const UsbErrors &errors(Model model);
    static const std::vector<Model> &models();
};
