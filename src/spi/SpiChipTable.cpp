#include "SpiChipTable.h"

#include "BuiltinChipList.h"
#include "ChipListLine.h"
#include "Spi25PartName.h"
#include "SpiChipText.h"

#include <strings.h>

namespace {

struct Tables {
    std::vector<SpiFlashType> flashes;
    std::vector<Spi25Type> eeproms;
};

Tables builtIn()
{
    Tables tables;
    for (ChipListLine &line : ChipListLine::split(BuiltinChipList::text(), BuiltinChipList::kOrigin)) {
        if (line.kind() == SpiChipText::kFlash)
            tables.flashes.push_back(SpiChipText::flash(line));
        else if (line.kind() == SpiChipText::kEeprom)
            tables.eeproms.push_back(SpiChipText::eeprom(line));
    }
    return tables;
}

Tables &tables()
{
    static Tables current = builtIn();
    return current;
}


} // namespace

const std::vector<SpiFlashType> &SpiChipTable::flashes()
{
    return tables().flashes;
}

const std::vector<Spi25Type> &SpiChipTable::eeproms()
{
    return tables().eeproms;
}

void SpiChipTable::install(std::vector<SpiFlashType> flashes, std::vector<Spi25Type> eeproms)
{
    tables() = {std::move(flashes), std::move(eeproms)};
}

const SpiFlashType *SpiChipTable::flashByName(const std::string &name)
{
    for (const SpiFlashType &type : flashes()) {
        if (sameName(type.name, name))
            return &type;
    }
    return nullptr;
}

const SpiFlashType *SpiChipTable::flashById(const std::array<uint8_t, 3> &id)
{
    for (const SpiFlashType &type : flashes()) {
        if (type.jedecId == id)
            return &type;
    }
    return nullptr;
}

const Spi25Type *SpiChipTable::eepromByName(const std::string &name)
{
    return Spi25PartName::find(name, eeproms()).part;
}

std::vector<std::string> SpiChipTable::eepromCandidates(const std::string &name)
{
    return Spi25PartName::find(name, eeproms()).candidates;
}

bool SpiChipTable::sameName(const std::string &first, const std::string &second)
{
    return ::strcasecmp(first.c_str(), second.c_str()) == 0;
}

std::string SpiChipTable::partNames()
{
    std::string names;
    for (const SpiFlashType &type : flashes())
        names += (names.empty() ? "" : ", ") + type.name;
    for (const Spi25Type &type : eeproms())
        names += ", " + type.name;
    return names;
}

std::string SpiChipTable::makerOf(uint8_t manufacturer)
{
    // JEP106 bank 1 codes of the makers in this table and a few more seen in the SPI socket; the
    // cheap makers answer bank-1 codes JEP106 gave to others, without their continuation codes.
    switch (manufacturer) {
    case 0x01: return "Spansion/Cypress";
    case 0x0B: return "XTX";
    case 0x1C: return "Eon";
    case 0x1F: return "Adesto/Atmel";
    case 0x20: return "Micron/ST";
    case 0x37: return "AMIC";
    case 0x5E: return "Zbit";
    case 0x68: return "Boya";
    case 0x7F: return "a maker past JEP106 bank 1: PMC answers 7F 9D";
    case 0x85: return "Puya";
    case 0x8C: return "ESMT";
    case 0x9D: return "ISSI";
    case 0xBF: return "SST/Microchip";
    case 0xC2: return "Macronix";
    case 0xC8: return "GigaDevice";
    case 0xEF: return "Winbond";
    default: return {};
    }
}
