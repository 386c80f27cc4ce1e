#include "I2cDevProbe.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace {

std::optional<int> busNumber(const std::string &name)
{
    const std::string prefix = "i2c-";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(digits);
}

std::string firstLine(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The adapter's name sits in its device folder; older kernels without the bus view still have
// the i2c-dev class folder.
std::string kernelName(const std::filesystem::path &sysRoot, int number)
{
    const std::string bus = "i2c-" + std::to_string(number);
    std::string name = firstLine(sysRoot / "bus/i2c/devices" / bus / "name");
    if (name.empty())
        name = firstLine(sysRoot / "class/i2c-dev" / bus / "name");
    return name;
}

} // namespace

std::string I2cDevBus::label() const
{
    return kernelName.empty() ? device.string() : device.string() + " (" + kernelName + ")";
}

I2cDevBus describeI2cDevBus(int number, const std::filesystem::path &devRoot, const std::filesystem::path &sysRoot)
{
    return {number, devRoot / ("i2c-" + std::to_string(number)), kernelName(sysRoot, number)};
}

std::vector<I2cDevBus> listI2cDevBuses(const std::filesystem::path &devRoot, const std::filesystem::path &sysRoot)
{
    std::vector<I2cDevBus> buses;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(devRoot, error)) {
        if (const std::optional<int> number = busNumber(entry.path().filename().string()))
            buses.push_back(describeI2cDevBus(*number, devRoot, sysRoot));
    }
    std::sort(buses.begin(), buses.end(), [](const I2cDevBus &a, const I2cDevBus &b) { return a.number < b.number; });
    return buses;
}
