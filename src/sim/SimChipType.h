#pragma once

#include <array>
#include <optional>
#include <string>

// The seven chip types the simulated socket can hold.
enum class SimChipType { C24C02, C24C04, C24C08, C24C16, Sda3526, Sda3546, Sda3586 };

constexpr std::array<SimChipType, 7> kAllSimChipTypes = {
    SimChipType::C24C02,  SimChipType::C24C04,  SimChipType::C24C08,  SimChipType::C24C16,
    SimChipType::Sda3526, SimChipType::Sda3546, SimChipType::Sda3586,
};

// "24C02" ... "SDA3586".
const char *simChipTypeName(SimChipType type);
std::optional<SimChipType> simChipTypeFromName(const std::string &name);
