#pragma once

#include "EepromType.h"

#include <cstdint>
#include <string>
#include <vector>

struct DeviceEntry {
    std::string menuItem; // object name of the menu entry, e.g. "N24c021"
    std::string name;     // menu caption and status panel text, e.g. "24C02"
    uint8_t deviceType;   // the classic code (1-4, 6-8); 0 for the other sizes
    uint8_t lastBlock;    // the classic blocks of 256 bytes minus one; 0 for the other sizes
    const EepromType *type;

    uint32_t bytes() const { return type->size; }
    // One of the seven classic types, driven byte by byte through their own transactions on
    // the parallel port; the others go through the EEPROM protocol on every adapter.
    bool classic() const { return deviceType != 0; }
};

// Every device type the program serves: the seven classic ones in their menu order, then the
// other sizes of the 24C family, smallest first. Sizes and addressing come from EepromTypes.
class DeviceCatalogue {
public:
    static const std::vector<DeviceEntry> &entries();
    // By name or alias, case-insensitive; nullptr when no entry has that name.
    static const DeviceEntry *findByName(const std::string &name);

    // Codes above 5 are the SDA family; everything else is driven as 24C.
    static bool isSdaFamily(uint8_t deviceType) { return deviceType > 5; }
    static uint32_t sizeFor(uint8_t lastBlock) { return (lastBlock + 1u) * 256u; }

    // Makes the entry the selected device (DeviceType and LastBlock).
    static void select(const DeviceEntry &entry);
};
