#include "DeviceVerifier.h"

#include "ChipAddress.h"
#include "HexDigits.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

std::vector<uint8_t> DeviceVerifier::expectedAfterWrite(const std::vector<uint8_t> &image,
                                                        uint32_t deviceSize)
{
    std::vector<uint8_t> expected(deviceSize, 0xFF);
    const size_t kept = std::min<size_t>(image.size(), deviceSize);
    std::copy_n(image.begin(), kept, expected.begin());
    return expected;
}

std::vector<uint8_t> DeviceVerifier::expectedAfterFill(uint8_t value, uint32_t deviceSize)
{
    return std::vector<uint8_t>(deviceSize, value);
}

VerifyResult DeviceVerifier::compare(const std::vector<uint8_t> &expected,
                                     const std::vector<uint8_t> &actual)
{
    if (expected.size() != actual.size())
        throw std::invalid_argument("verify: images of different sizes");
    VerifyResult result;
    result.size = static_cast<uint32_t>(expected.size());
    for (size_t address = 0; address < expected.size(); ++address) {
        if (expected[address] == actual[address])
            continue;
        if (result.differences == 0) {
            result.firstAddress = static_cast<uint32_t>(address);
            result.wrote = expected[address];
            result.read = actual[address];
        }
        ++result.differences;
    }
    return result;
}

std::string DeviceVerifier::message(const VerifyResult &result, const std::string &sentLabel,
                                    const std::string &note)
{
    char text[160];
    std::snprintf(text, sizeof text, "Verify failed: %u %s, first at %s: %s %02X", result.differences,
                  result.differences == 1 ? "byte differs" : "bytes differ",
                  ChipAddress::text(result.firstAddress, result.size).c_str(), sentLabel.c_str(), result.wrote);
    return text + (note.empty() ? "" : " (" + note + ")") + ", read " + hexDigits(result.read, 2) + ".";
}
