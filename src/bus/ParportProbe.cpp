#include "ParportProbe.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace {

std::optional<int> parportNumber(const std::string &name)
{
    const std::string prefix = "parport";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(digits);
}

std::optional<uint16_t> readBase(const std::filesystem::path &file)
{
    std::ifstream in(file);
    unsigned long base = 0;
    if (!(in >> base) || base > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(base);
}

} // namespace

std::vector<std::pair<int, uint16_t>> listParportBases(const std::filesystem::path &procRoot)
{
    std::vector<std::pair<int, uint16_t>> ports;
    std::error_code error;
    const std::filesystem::path dir = procRoot / "sys/dev/parport";
    for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        const std::optional<int> number = parportNumber(entry.path().filename().string());
        if (!number)
            continue;
        if (const std::optional<uint16_t> base = readBase(entry.path() / "base-addr"))
            ports.emplace_back(*number, *base);
    }
    std::sort(ports.begin(), ports.end());
    return ports;
}

std::optional<int> findParportForBase(const std::filesystem::path &procRoot, uint16_t base)
{
    for (const auto &[number, portBase] : listParportBases(procRoot)) {
        if (portBase == base)
            return number;
    }
    return std::nullopt;
}

bool ioportsShowParport(const std::filesystem::path &procRoot, uint16_t address)
{
    // Lines look like "  0378-037a : parport0", nested ranges indented. Without root the kernel
    // shows every range as 0000-0000, which tells nothing.
    std::ifstream in(procRoot / "ioports");
    std::string line;
    while (std::getline(in, line)) {
        unsigned first = 0;
        unsigned last = 0;
        char owner[64] = {};
        if (std::sscanf(line.c_str(), " %x-%x : %63s", &first, &last, owner) != 3)
            continue;
        if (last == 0)
            continue;
        if (parportNumber(owner) && first <= address && address <= last)
            return true;
    }
    return false;
}

std::string portHex(uint16_t address)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%03X", address);
    return text;
}
