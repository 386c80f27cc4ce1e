#include "SimChipType.h"

const char *simChipTypeName(SimChipType type)
{
    switch (type) {
    case SimChipType::C24C02: return "24C02";
    case SimChipType::C24C04: return "24C04";
    case SimChipType::C24C08: return "24C08";
    case SimChipType::C24C16: return "24C16";
    case SimChipType::Sda3526: return "SDA3526";
    case SimChipType::Sda3546: return "SDA3546";
    case SimChipType::Sda3586: return "SDA3586";
    }
    return "?";
}

std::optional<SimChipType> simChipTypeFromName(const std::string &name)
{
    for (SimChipType type : kAllSimChipTypes) {
        if (name == simChipTypeName(type))
            return type;
    }
    return std::nullopt;
}
