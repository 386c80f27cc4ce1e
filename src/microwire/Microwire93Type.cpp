#include "Microwire93Type.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// Per size: bytes and address bits in x8 (x16 takes one fewer).
struct Size {
    const char *digits;
    uint32_t bytes;
    unsigned x8AddressBits;
};

constexpr Size kSizes[] = {{"46", 128, 7}, {"56", 256, 9}, {"66", 512, 9}, {"76", 1024, 11}, {"86", 2048, 11}};

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "-X16" or "-X8" at the end: its organisation, and the name without it.
unsigned takeOrgSuffix(std::string &name)
{
    for (unsigned bits : {16u, 8u}) {
        const std::string tail = "-X" + std::to_string(bits);
        if (endsWith(name, tail)) {
            name.erase(name.size() - tail.size());
            return bits;
        }
    }
    return 0;
}

// The size a maker's name gives (AT93C, M93C, 93AA, 93LC or 93C, then 46-86), and its letter.
const Size *sizeOf(std::string name, char &letter)
{
    const std::size_t at = name.find("93");
    const Size *size = nullptr;
    letter = 0;
    if (at != std::string::npos) {
        std::string rest = name.substr(at + 2);
        for (const char *family : {"AA", "LC", "C"}) {
            if (rest.rfind(family, 0) == 0) {
                rest.erase(0, std::char_traits<char>::length(family));
                break;
            }
        }
        for (const Size &candidate : kSizes) {
            if (rest.rfind(candidate.digits, 0) == 0)
                size = &candidate;
        }
        if (size && rest.size() == 3)
            letter = rest[2];
        // Microchip's A (x8), B (x16) and C (ORG pin) parts.
        if (size && (rest.size() > 3 || (letter && std::string("ABC").find(letter) == std::string::npos)))
            size = nullptr;
    }
    return size;
}

} // namespace

std::string Microwire93Type::title() const
{
    return name + " (x" + std::to_string(wordBits) + ")";
}

MemoryGeometry Microwire93Type::geometry(bool bulkAllowed) const
{
    MemoryGeometry geometry;
    geometry.size = size;
    geometry.pageSize = wordBytes();
    geometry.pageTime = writeCycle;
    if (bulkAllowed) {
        geometry.chipEraseTime = std::chrono::ceil<std::chrono::milliseconds>(eraseAllCycle);
        geometry.chipFillTime = std::chrono::ceil<std::chrono::milliseconds>(writeAllCycle);
    }
    return geometry;
}

bool Microwire93Type::isPartName(const std::string &given)
{
    std::string name = upper(given);
    takeOrgSuffix(name);
    char letter = 0;
    return sizeOf(name, letter) != nullptr;
}

Microwire93Type Microwire93Type::byName(const std::string &given, unsigned orgBits)
{
    std::string name = upper(given);
    const unsigned suffixBits = takeOrgSuffix(name);
    char letter = 0;
    const Size *size = sizeOf(name, letter);
    if (!size)
        throw std::invalid_argument("\"" + given + "\" is not a 93Cxx Microwire EEPROM (93C46, 93C56, 93C66, 93C76 or 93C86)");
    unsigned bits = letter == 'A' ? 8 : letter == 'B' ? 16 : 0;
    for (unsigned stated : {suffixBits, orgBits}) {
        if (stated && bits && stated != bits)
            throw std::invalid_argument("a " + given + " is x" + std::to_string(bits) + ", not x" + std::to_string(stated));
        bits = bits ? bits : stated;
    }
    if (bits != 8 && bits != 16)
        throw std::invalid_argument("a " + given + " takes its organisation from its ORG pin: say which the adapter sets, "
                                    "x8 or x16 (--org 8|16, or 93C" + size->digits + "-x16)");
    Microwire93Type type;
    type.name = std::string("93C") + size->digits;
    type.size = size->bytes;
    type.wordBits = bits;
    type.addressBits = size->x8AddressBits - (bits == 16 ? 1 : 0);
    return type;
}

std::vector<std::string> Microwire93Type::names()
{
    std::vector<std::string> names;
    for (const Size &size : kSizes) {
        for (const char *org : {"-x8", "-x16"})
            names.push_back(std::string("93C") + size.digits + org);
    }
    return names;
}

std::string Microwire93Type::takingAddressBits(unsigned bits)
{
    std::string parts;
    for (const Size &size : kSizes) {
        for (unsigned wordBits : {8u, 16u}) {
            if (size.x8AddressBits - (wordBits == 16 ? 1 : 0) != bits)
                continue;
            parts += (parts.empty() ? "93C" : " or 93C") + std::string(size.digits);
            parts.append(" (x").append(std::to_string(wordBits)).append(")");
        }
    }
    return parts;
}
