#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class DeviceFamily { Family24C, FamilySda };

struct DeviceEntry {
    std::string menuItem; // object name of the menu entry, e.g. "N24c021"
    std::string name;     // menu caption and status panel text, e.g. "24C02"
    uint8_t deviceType;
    uint8_t lastBlock;
    uint32_t bytes;
    DeviceFamily family;
};

// The seven device types the program serves.
class DeviceCatalogue {
public:
    static const std::vector<DeviceEntry> &entries();
    // Case-insensitive; nullptr when no entry has that name.
    static const DeviceEntry *findByName(const std::string &name);

    // Codes above 5 are the SDA family; everything else is driven as 24C.
    static bool isSdaFamily(uint8_t deviceType) { return deviceType > 5; }
    static uint32_t sizeFor(uint8_t lastBlock) { return (lastBlock + 1u) * 256u; }

    // Makes the entry the selected device (DeviceType and LastBlock).
    static void select(const DeviceEntry &entry);
};
