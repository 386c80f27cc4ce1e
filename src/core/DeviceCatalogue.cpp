#include "DeviceCatalogue.h"

#include "SharedState.h"

#include <cctype>

namespace {

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i]))
            != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

const std::vector<DeviceEntry> &DeviceCatalogue::entries()
{
    static const std::vector<DeviceEntry> table = {
        {"N24c021", "24C02", 1, 0, 256, DeviceFamily::Family24C},
        {"N24c041", "24C04", 2, 1, 512, DeviceFamily::Family24C},
        {"N24c081", "24C08", 3, 3, 1024, DeviceFamily::Family24C},
        {"N24c161", "24C16", 4, 7, 2048, DeviceFamily::Family24C},
        {"SDA35261", "SDA3526", 6, 0, 256, DeviceFamily::FamilySda},
        {"SDA35461", "SDA3546", 7, 1, 512, DeviceFamily::FamilySda},
        {"SDA35861", "SDA3586", 8, 3, 1024, DeviceFamily::FamilySda},
    };
    return table;
}

const DeviceEntry *DeviceCatalogue::findByName(const std::string &name)
{
    for (const DeviceEntry &entry : entries()) {
        if (equalsIgnoringCase(entry.name, name))
            return &entry;
    }
    return nullptr;
}

void DeviceCatalogue::select(const DeviceEntry &entry)
{
    LastBlock = entry.lastBlock;
    DeviceType = entry.deviceType;
}
