#include "SimulatedSpiPart.h"

#include "SpiChipTable.h"

#include <stdexcept>
#include <utility>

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
    // The capacity byte is log2 of the size up to 19h; 20h follows 19h on the larger parts.
    const uint8_t capacity = part.jedecId[2];
    const uint32_t size = 1u << (capacity >= 0x20 ? capacity - 0x20 + 26 : capacity);
    figures.chipEraseTypicalTime = figures.chipEraseTypicalTime * size / figures.size;
    figures.chipEraseMaxTime = figures.chipEraseMaxTime * size / figures.size;
    figures.size = size;
    // Micron's N25Q erases 4 KB subsectors and 64 KB sectors, nothing between.
    if (part.name.rfind("N25Q", 0) == 0)
        figures.eraseCommands.erase(figures.eraseCommands.begin() + 1);
    return figures;
}

constexpr uint32_t kThreeByteReach = 16u * 1024 * 1024;
constexpr uint8_t kRead4 = 0x13;

// Past 16 MB the weakest way the entry allows: the address mode entered only after WREN, no
// 4-byte opcodes but those listed. A part left to SFDP gets the ones every such part of the list
// has (13h, 12h, 21h, DCh).
void reachPast16MB(SimSpiFlashSheet &sheet, const SpiFlashType &part)
{
    if (part.addressBytes == 4 && part.readOpcode != kRead4 && !part.fourByteMode)
        return;
    sheet.addressBytes = 3;
    sheet.addressMode = part.fourByteMode;
    sheet.enterNeedsWel = part.fourByteMode;
    sheet.modeRegisterOpcode = part.modeIndicator.opcode;
    sheet.modeRegisterBit = part.modeIndicator.mask;
    sheet.fourByteOpcodes = !part.fourByteMode;
    if (part.fourByteMode)
        return;
    static const std::pair<uint8_t, uint8_t> kClassicAndFour[] = {{0x20, 0x21}, {0x52, 0x5C}, {0xD8, 0xDC}};
    for (SimSpiFlashSheet::Erase &erase : sheet.erases) {
        for (const auto &[classic, four] : kClassicAndFour) {
            const bool listed = part.size != 0 && erase.opcode == four;
            if (listed)
                erase.opcode = classic;
            if (listed || (part.size == 0 && erase.opcode == classic && classic != 0x52))
                erase.fourByteOpcode = four;
        }
    }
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
    if (sheet.size > kThreeByteReach)
        reachPast16MB(sheet, part);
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
