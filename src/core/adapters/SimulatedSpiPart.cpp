#include "SimulatedSpiPart.h"

#include "SpiChipTable.h"

#include <stdexcept>

namespace {

// The status bits a WRSR writes: those the datasheet names, never WIP and WEL.
uint8_t writableBits(const SpiStatusRegister::Layout &status)
{
    uint8_t bits = 0;
    for (unsigned bit = 2; bit < 8; ++bit) {
        if (!status.names[bit].empty())
            bits |= static_cast<uint8_t>(1u << bit);
    }
    return bits;
}

// The BP bits from bit 2 up, as the model reads them.
unsigned bpBitsOf(uint8_t protectBits)
{
    unsigned count = 0;
    while (count < 6 && (protectBits >> (2 + count)) & 1)
        ++count;
    return count;
}

// A part whose geometry and times the table leaves to SFDP: the size its ID's capacity byte
// gives, and the times of the W25Q32JV, the only datasheet of these families with times at
// hand, its chip erase growing with the size.
SpiFlashType figuresFor(const SpiFlashType &part)
{
    SpiFlashType figures = *SpiChipTable::flashByName("W25Q32");
    const uint32_t size = 1u << part.jedecId[2];
    figures.chipEraseTypicalTime = figures.chipEraseTypicalTime * size / figures.size;
    figures.chipEraseMaxTime = figures.chipEraseMaxTime * size / figures.size;
    figures.size = size;
    // Micron's N25Q erases 4 KB subsectors and 64 KB sectors, nothing between.
    if (part.name.rfind("N25Q", 0) == 0)
        figures.eraseCommands.erase(figures.eraseCommands.begin() + 1);
    return figures;
}

SimSpiFlashSheet flashSheet(const SpiFlashType &part)
{
    const SpiFlashType figures = part.size ? part : figuresFor(part);
    SimSpiFlashSheet sheet;
    sheet.name = part.name;
    sheet.jedecId = part.jedecId;
    sheet.size = figures.size;
    sheet.pageSize = figures.pageSize;
    sheet.addressBytes = part.addressBytes;
    for (const SpiEraseCommand &erase : figures.eraseCommands)
        sheet.erases.push_back({erase.opcode, erase.size, erase.typicalTime, erase.maxTime});
    sheet.programTime = figures.pageTypicalTime;
    sheet.programMaxTime = figures.pageMaxTime;
    sheet.chipEraseTime = figures.chipEraseTypicalTime;
    sheet.chipEraseMaxTime = figures.chipEraseMaxTime;
    sheet.statusWriteTime = part.status.writeMaxTime;
    sheet.globalProtect = part.status.globalBits != 0;
    sheet.statusWritable = sheet.globalProtect ? part.status.protectBits | part.status.lockBit : writableBits(part.status);
    sheet.bpBits = bpBitsOf(part.status.protectBits);
    sheet.tbBit = part.status.names[5] == "TB";
    sheet.hasSfdp = part.sfdp;
    sheet.aai = part.aai;
    sheet.statusWriteEnable = part.status.writeEnable;
    return sheet;
}

SimSpiEepromSheet eepromSheet(const Spi25Type &part)
{
    return {part.name, part.size, part.pageSize, part.addressBytes, part.a8InInstruction, part.status.lockBit != 0,
            part.writeCycle()};
}

// The models' own sheet of the part, else one from its table entry; nothing without an entry.
template <typename Sheet, typename Part>
std::optional<Sheet> sheetFor(const Part *part, Sheet (*fromTable)(const Part &))
{
    if (!part)
        return std::nullopt;
    try {
        return Sheet::byName(part->name);
    } catch (const std::invalid_argument &) {
        return fromTable(*part);
    }
}

} // namespace

std::optional<SimSpiFlashSheet> SimulatedSpiPart::flash(const std::string &name)
{
    return sheetFor(SpiChipTable::flashByName(name), flashSheet);
}

std::optional<SimSpiEepromSheet> SimulatedSpiPart::eeprom(const std::string &name)
{
    return sheetFor(SpiChipTable::eepromByName(name), eepromSheet);
}
