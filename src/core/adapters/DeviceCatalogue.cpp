#include "DeviceCatalogue.h"

#include "SharedState.h"

#include <cctype>

namespace {

struct ClassicCode {
    const char *name;
    const char *menuItem;
    uint8_t deviceType;
};

// The classic seven keep the codes and menu items they have always had; the code says the
// family (above 5: SDA) and the block count comes with the size.
constexpr ClassicCode kClassic[] = {
    {"24C02", "N24c021", 1},  {"24C04", "N24c041", 2},  {"24C08", "N24c081", 3},
    {"24C16", "N24c161", 4},  {"SDA3526", "SDA35261", 6}, {"SDA3546", "SDA35461", 7},
    {"SDA3586", "SDA35861", 8},
};

DeviceEntry classicEntry(const ClassicCode &code)
{
    const EepromType &type = EepromTypes::byName(code.name);
    return {code.menuItem, code.name, code.deviceType, static_cast<uint8_t>(type.size / 256 - 1), &type};
}

bool isClassic(const EepromType &type)
{
    for (const ClassicCode &code : kClassic) {
        if (type.name == std::string(code.name))
            return true;
    }
    return false;
}

// "24C256" -> "N24c2561", the way the classic menu items are named.
std::string menuItemFor(const std::string &name)
{
    std::string item = "N";
    for (const char c : name)
        item += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return item + "1";
}

} // namespace

const std::vector<DeviceEntry> &DeviceCatalogue::entries()
{
    static const std::vector<DeviceEntry> table = [] {
        std::vector<DeviceEntry> list;
        for (const ClassicCode &code : kClassic)
            list.push_back(classicEntry(code));
        for (const EepromType &type : EepromTypes::all()) {
            if (!isClassic(type))
                list.push_back({menuItemFor(type.name), type.name, 0, 0, &type});
        }
        return list;
    }();
    return table;
}

const DeviceEntry *DeviceCatalogue::findByName(const std::string &name)
{
    const EepromType *type = EepromTypes::find(name);
    for (const DeviceEntry &entry : entries()) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

void DeviceCatalogue::select(const DeviceEntry &entry)
{
    LastBlock = entry.lastBlock;
    DeviceType = entry.deviceType;
}
