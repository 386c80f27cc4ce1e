#pragma once

#include "EepromType.h"
#include "Microwire93Type.h"
#include "Spi25Type.h"
#include "SpiFlashType.h"

#include <cstdint>
#include <string>
#include <vector>

struct DeviceEntry {
    std::string menuItem; // object name of the menu entry, e.g. "N24c021"
    std::string name;     // menu caption and status panel text, e.g. "24C02"
    uint8_t deviceType;   // the classic code (1-4, 6-8); 0 for the other sizes
    uint8_t lastBlock;    // the classic blocks of 256 bytes minus one; 0 for the other sizes
    const EepromType *type;         // an I2C EEPROM; null for a SPI memory
    // A SPI memory: a 25xx EEPROM, a flash of the chip table, or neither for any flash that
    // describes itself by SFDP ("spi-flash").
    bool spi = false;
    const Spi25Type *spiEeprom = nullptr;
    const SpiFlashType *flash = nullptr;
    std::string family; // SPI menus group by it: "Winbond W25Q"
    // A 93Cxx Microwire EEPROM in one organisation ("93C66-x16"); null for the others.
    const Microwire93Type *microwire = nullptr;

    // 0 for a flash whose size only its SFDP table gives: known once the chip answers.
    uint32_t bytes() const;
    // "from FILE:LINE, datasheet: ..." of the chip list; empty for "spi-flash".
    std::string origin() const;
    // One of the seven classic types, driven byte by byte through their own transactions on
    // the parallel port; the others go through the EEPROM protocol on every adapter.
    bool classic() const { return deviceType != 0; }
    // Writes a page at a time by default (the 24C family beyond its oldest, every SPI memory).
    bool pageWrites() const { return spi || microwire || type->pageWrites(); }
};

// Every device type the program serves: the seven classic ones in their menu order, then the
// other sizes of the 24C family, smallest first, then the SPI memories of SpiChipTable by
// family and "spi-flash", then the 93Cxx Microwire EEPROMs in both organisations. Sizes and
// addressing come from EepromTypes, SpiChipTable and Microwire93Type.
class DeviceCatalogue {
public:
    static const std::vector<DeviceEntry> &entries();
    // The SPI families in menu order, each entry's family one of them.
    static std::vector<std::string> spiFamilies();
    static constexpr const char *kMicrowireFamily = "Microwire 93Cxx";
    // By name or alias, case-insensitive (a 93Cxx by any maker's name that gives its
    // organisation); nullptr when no entry has that name.
    static const DeviceEntry *findByName(const std::string &name);
    // A 93Cxx with the organisation its ORG pin is set to (8 or 16; 0: the name gives it).
    // Throws std::invalid_argument saying what does not fit.
    static const DeviceEntry &findMicrowire(const std::string &name, unsigned orgBits);

    // Codes above 5 are the SDA family; everything else is driven as 24C.
    static bool isSdaFamily(uint8_t deviceType) { return deviceType > 5; }
    static uint32_t sizeFor(uint8_t lastBlock) { return (lastBlock + 1u) * 256u; }

    // Makes the entry the selected device (DeviceType and LastBlock).
    static void select(const DeviceEntry &entry);
};
