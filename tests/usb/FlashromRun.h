#pragma once

#include <cstdint>
#include <string>
#include <vector>

// flashrom run on an emulated adapter: the child inherits the preload library and the testbed,
// so it too finds only the model.
struct FlashromRun {
    int status;
    std::string output;

    // flashrom -p <programmer> <arguments>; its output is kept in folder.
    static FlashromRun of(const std::string &programmer, const std::string &arguments, const std::string &folder);
    // flashrom finds the chip named, reads memory (filled with a pattern first), then writes
    // another pattern, which memory then holds; failures are the test's.
    static void expectReadsAndWrites(const std::string &programmer, const std::string &chip,
                                     std::vector<uint8_t> &memory);
};
