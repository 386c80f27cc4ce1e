#include "HexDump.h"

#include "ChipAddress.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr size_t kRowBytes = 16;

} // namespace

std::string HexDump::row(uint32_t address, const uint8_t *bytes, size_t count, uint64_t imageSize)
{
    char text[8];
    std::string hex = ChipAddress::text(address, imageSize) + " ";
    std::string characters;
    for (size_t i = 0; i < kRowBytes; ++i) {
        if (i < count) {
            std::snprintf(text, sizeof text, " %02X", bytes[i]);
            hex += text;
            characters += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : '.';
        } else {
            hex += "   "; // keeps the character column aligned on a short last row
        }
    }
    return hex + "  " + characters;
}

void HexDump::print(std::ostream &out, const std::vector<uint8_t> &image)
{
    for (size_t address = 0; address < image.size(); address += kRowBytes) {
        const size_t count = std::min(kRowBytes, image.size() - address);
        out << row(static_cast<uint32_t>(address), image.data() + address, count, image.size()) << '\n';
    }
}
