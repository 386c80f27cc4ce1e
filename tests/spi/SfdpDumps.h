#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The bytes of one of the SFDP tables others read from real chips (tests/spi/sfdp/NAME.hex:
// xxd -p lines, '#' lines naming the source).
inline std::vector<uint8_t> sfdpDump(const std::string &name)
{
    std::ifstream file(std::string(KAVLET_SFDP_DUMPS) + "/" + name + ".hex");
    if (!file)
        throw std::runtime_error("no SFDP dump " + name);
    std::string line, hex;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#')
            hex += line;
    }
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}
