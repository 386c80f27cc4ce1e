#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A simulated chip's contents kept in a file between runs, whatever its bus.
class SimMemoryFile {
public:
    // A missing file gives a fresh chip (all FF); a file of another size is refused. Failures
    // throw std::runtime_error naming the path and the reason.
    static void load(const std::filesystem::path &path, std::vector<uint8_t> &memory, const std::string &chipName);
    // Written beside the target and renamed over it.
    static void save(const std::filesystem::path &path, const std::vector<uint8_t> &memory);
};
