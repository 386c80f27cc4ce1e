#include "EepromType.h"

#include "BuiltinChipList.h"
#include "ChipListLine.h"

#include <stdexcept>
#include <strings.h>

using std::chrono::microseconds;

namespace {

std::vector<EepromType> &table()
{
    static std::vector<EepromType> types = [] {
        std::vector<EepromType> list;
        for (ChipListLine &line : ChipListLine::split(BuiltinChipList::text(), BuiltinChipList::kOrigin)) {
            if (line.kind() == EepromTypes::kKind)
                list.push_back(EepromTypes::parse(line));
        }
        return list;
    }();
    return types;
}

} // namespace

uint8_t EepromType::busAddress(uint32_t address) const
{
    const uint32_t block = address / blockSize();
    return static_cast<uint8_t>(kBaseAddress | ((block << blockShift) & 0x07));
}

const std::vector<EepromType> &EepromTypes::all()
{
    return table();
}

void EepromTypes::install(std::vector<EepromType> types)
{
    table() = std::move(types);
}

EepromType EepromTypes::parse(ChipListLine &line)
{
    EepromType type{};
    type.name = line.name();
    if (line.has("aliases"))
        type.aliases = line.list("aliases");
    const std::string family = line.text("family");
    if (family != "24C" && family != "SDA")
        line.fail("family=" + family + ": 24C or SDA");
    type.family = family == "SDA" ? EepromFamily::Sda : EepromFamily::C24;
    type.size = line.bytes("size");
    type.pageSize = static_cast<uint16_t>(line.bytes("page"));
    type.addressBytes = static_cast<uint8_t>(line.number("address"));
    if (type.addressBytes != 1 && type.addressBytes != 2)
        line.fail("address= is 1 or 2");
    if (type.size == 0 || type.pageSize == 0 || type.size % type.pageSize != 0)
        line.fail("size= is a whole number of pages");
    type.writeCycle = line.time<microseconds>("write");
    type.blockShift = static_cast<uint8_t>(line.number("block-shift"));
    if (type.blockShift > 2)
        line.fail("block-shift= is 0, 1 or 2");
    type.datasheet = line.text("datasheet");
    type.source = line.origin();
    line.finish();
    return type;
}

const EepromType *EepromTypes::find(const std::string &name)
{
    for (const EepromType &type : all()) {
        if (::strcasecmp(type.name.c_str(), name.c_str()) == 0)
            return &type;
        for (const std::string &alias : type.aliases) {
            if (::strcasecmp(alias.c_str(), name.c_str()) == 0)
                return &type;
        }
    }
    return nullptr;
}

const EepromType &EepromTypes::byName(const std::string &name)
{
    if (const EepromType *type = find(name))
        return *type;
    throw std::invalid_argument("no EEPROM type " + name);
}
