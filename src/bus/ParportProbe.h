#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the kernel tells about parallel ports. The roots are parameters so tests can point them
// at a fake tree.

// Bases (first number of /proc/sys/dev/parport/parportN/base-addr) of every port, by N.
std::vector<std::pair<int, uint16_t>> listParportBases(const std::filesystem::path &procRoot);

// N of the /dev/parportN whose base is the given one.
std::optional<int> findParportForBase(const std::filesystem::path &procRoot, uint16_t base);

// Whether /proc/ioports shows a range owned by a parport that contains the address.
bool ioportsShowParport(const std::filesystem::path &procRoot, uint16_t address);

// "0x378"
std::string portHex(uint16_t address);
