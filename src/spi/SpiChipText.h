#pragma once

#include "Spi25Type.h"
#include "SpiFlashType.h"

class ChipListLine;

// The chip list's SPI parts: a "flash" line to a SpiFlashType, a "spi25" line to a Spi25Type,
// every field checked (see the chip list's own header for the format).
class SpiChipText {
public:
    static constexpr const char *kFlash = "flash";
    static constexpr const char *kEeprom = "spi25";

    static SpiFlashType flash(ChipListLine &line);
    static Spi25Type eeprom(ChipListLine &line);

private:
    static void readGeometry(ChipListLine &line, SpiFlashType &type);
    static void readGlobalBits(ChipListLine &line, SpiStatusRegister::Layout &layout);
    static void readFourByte(ChipListLine &line, SpiFlashType &type, bool widthGiven);
    static SpiStatusRegister::Layout status(ChipListLine &line, const char *writeKey);
};
