#include "DeviceCatalogue.h"

#include "SharedState.h"
#include "SpiChipTable.h"
#include "SpiFlashIdentity.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <strings.h>

namespace {

struct ClassicCode {
    const char *name;
    const char *menuItem;
    uint8_t deviceType;
};

// The classic seven keep the codes and menu items they have always had; the code says the
// family (above 5: SDA) and the block count comes with the size.
constexpr ClassicCode kClassic[] = {
    {"24C02", "N24c021", 1},  {"24C04", "N24c041", 2},  {"24C08", "N24c081", 3},
    {"24C16", "N24c161", 4},  {"SDA3526", "SDA35261", 6}, {"SDA3546", "SDA35461", 7},
    {"SDA3586", "SDA35861", 8},
};

DeviceEntry classicEntry(const ClassicCode &code)
{
    const EepromType &type = EepromTypes::byName(code.name);
    return {code.menuItem, code.name, code.deviceType, static_cast<uint8_t>(type.size / 256 - 1), &type, false,
            nullptr, nullptr, {}};
}

bool isClassic(const EepromType &type)
{
    for (const ClassicCode &code : kClassic) {
        if (type.name == std::string(code.name))
            return true;
    }
    return false;
}

// "24C256" -> "N24c2561", the way the classic menu items are named.
std::string menuItemFor(const std::string &name)
{
    std::string item = "N";
    for (const char c : name)
        item += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return item + "1";
}

struct SpiFamily {
    const char *prefix; // of the part names it holds
    const char *name;
};

// In menu order; the first prefix a name starts with wins.
constexpr SpiFamily kSpiFamilies[] = {
    {"W25Q", "Winbond W25Q"},        {"W25X", "Winbond W25X"},          {"MX25L", "Macronix MX25L"},
    {"GD25Q", "GigaDevice GD25Q"},   {"M25P", "ST/Micron M25P, N25Q"}, {"N25Q", "ST/Micron M25P, N25Q"},
    {"SST2", "SST SST25, SST26"},   {"EN25", "Eon EN25"},              {"S25FL", "Spansion S25FL"},
    {"AT25DF", "Atmel AT25DF, AT26DF"}, {"AT26DF", "Atmel AT25DF, AT26DF"}, {"PM25", "PMC Pm25"},
    {"F25L", "ESMT F25L"},           {"A25L", "AMIC A25L"},             {"XM25", "XMC XM25QH"},
    {"ZB25", "Zbit ZB25VQ"},         {"BY25", "Boya BY25Q"},            {"P25Q", "Puya P25Q"},
    {"XT25", "XTX XT25F"},           {"25LC", "Microchip 25xx"},        {"AT25", "Microchip (Atmel) AT25"},
    {"M95", "ST M95"},               {"CAT25", "onsemi CAT25"},
    {"MT25Q", "ST/Micron M25P, N25Q"}, {"MX66L", "Macronix MX25L"}, {"IS25", "ISSI IS25"},
};
constexpr const char *kAnyFlashFamily = "Any SPI flash (SFDP)";

std::string spiFamilyOf(const std::string &name)
{
    for (const SpiFamily &family : kSpiFamilies) {
        if (::strncasecmp(name.c_str(), family.prefix, std::char_traits<char>::length(family.prefix)) == 0)
            return family.name;
    }
    return "Other SPI";
}

void addSpiEntries(std::vector<DeviceEntry> &list)
{
    std::vector<DeviceEntry> spi;
    for (const SpiFlashType &flash : SpiChipTable::flashes()) {
        spi.push_back({menuItemFor(flash.name), flash.name, 0, 0, nullptr, true, nullptr, &flash, spiFamilyOf(flash.name)});
    }
    for (const Spi25Type &eeprom : SpiChipTable::eeproms()) {
        spi.push_back(
            {menuItemFor(eeprom.name), eeprom.name, 0, 0, nullptr, true, &eeprom, nullptr, spiFamilyOf(eeprom.name)});
    }
    const std::vector<std::string> families = DeviceCatalogue::spiFamilies();
    const auto rank = [&families](const DeviceEntry &entry) {
        return std::find(families.begin(), families.end(), entry.family) - families.begin();
    };
    std::stable_sort(spi.begin(), spi.end(),
                     [&rank](const DeviceEntry &a, const DeviceEntry &b) { return rank(a) < rank(b); });
    list.insert(list.end(), spi.begin(), spi.end());
    list.push_back({"SpiFlash1", SpiFlashIdentity::kSfdpOnly, 0, 0, nullptr, true, nullptr, nullptr, kAnyFlashFamily});
}

void addMicrowireEntries(std::vector<DeviceEntry> &list)
{
    static const std::vector<Microwire93Type> types = [] {
        std::vector<Microwire93Type> parts;
        for (const std::string &name : Microwire93Type::names())
            parts.push_back(Microwire93Type::byName(name));
        return parts;
    }();
    for (std::size_t i = 0; i < types.size(); ++i) {
        const std::string name = Microwire93Type::names()[i];
        std::string item = menuItemFor(name);
        item.erase(std::remove(item.begin(), item.end(), '-'), item.end());
        list.push_back({item, name, 0, 0, nullptr, false, nullptr, nullptr, DeviceCatalogue::kMicrowireFamily, &types[i]});
    }
}

} // namespace

uint32_t DeviceEntry::bytes() const
{
    if (type)
        return type->size;
    if (microwire)
        return microwire->size;
    if (spiEeprom)
        return spiEeprom->size;
    return flash ? flash->size : 0;
}

std::string DeviceEntry::origin() const
{
    const auto from = [](const std::string &source, const std::string &datasheet) {
        return "from " + source + ", datasheet: " + datasheet;
    };
    if (type)
        return from(type->source, type->datasheet);
    if (spiEeprom)
        return from(spiEeprom->source, spiEeprom->datasheet);
    return flash ? from(flash->source, flash->datasheet) : std::string();
}

std::vector<std::string> DeviceCatalogue::spiFamilies()
{
    std::vector<std::string> names;
    for (const SpiFamily &family : kSpiFamilies) {
        if (std::find(names.begin(), names.end(), family.name) == names.end())
            names.push_back(family.name);
    }
    names.push_back("Other SPI");
    names.push_back(kAnyFlashFamily);
    return names;
}

const std::vector<DeviceEntry> &DeviceCatalogue::entries()
{
    static const std::vector<DeviceEntry> table = [] {
        std::vector<DeviceEntry> list;
        for (const ClassicCode &code : kClassic)
            list.push_back(classicEntry(code));
        for (const EepromType &type : EepromTypes::all()) {
            if (!isClassic(type))
                list.push_back({menuItemFor(type.name), type.name, 0, 0, &type, false, nullptr, nullptr, {}});
        }
        addSpiEntries(list);
        addMicrowireEntries(list);
        return list;
    }();
    return table;
}

const DeviceEntry *DeviceCatalogue::findByName(const std::string &name)
{
    if (const EepromType *type = EepromTypes::find(name)) {
        for (const DeviceEntry &entry : entries()) {
            if (entry.type == type)
                return &entry;
        }
    }
    const SpiFlashType *flash = SpiChipTable::flashByName(name);
    const Spi25Type *eeprom = SpiChipTable::eepromByName(name);
    for (const DeviceEntry &entry : entries()) {
        const bool anyFlash = entry.spi && !entry.flash && !entry.spiEeprom;
        if ((flash && entry.flash == flash) || (eeprom && entry.spiEeprom == eeprom)
            || (anyFlash && ::strcasecmp(name.c_str(), entry.name.c_str()) == 0))
            return &entry;
    }
    try {
        return Microwire93Type::isPartName(name) ? &findMicrowire(name, 0) : nullptr;
    } catch (const std::invalid_argument &) {
        return nullptr;
    }
}

const DeviceEntry &DeviceCatalogue::findMicrowire(const std::string &name, unsigned orgBits)
{
    const Microwire93Type type = Microwire93Type::byName(name, orgBits);
    for (const DeviceEntry &entry : entries()) {
        if (entry.microwire && entry.microwire->size == type.size && entry.microwire->wordBits == type.wordBits)
            return entry;
    }
    throw std::logic_error("no catalogue entry for the " + type.title());
}

void DeviceCatalogue::select(const DeviceEntry &entry)
{
    LastBlock = entry.lastBlock;
    DeviceType = entry.deviceType;
}
