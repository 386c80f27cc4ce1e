#include "SpiChipText.h"

#include "ChipListLine.h"

#include <algorithm>
#include <cctype>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

std::array<uint8_t, 3> jedecIdOf(ChipListLine &line)
{
    const std::string id = line.text("id");
    const bool hex = id.size() == 6
                     && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!hex)
        line.fail("id=" + id + ": the three JEDEC ID bytes in hex, as EF4016");
    std::array<uint8_t, 3> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::stoul(id.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// "4K/20h/45ms/400ms", smallest first, each dividing the chip.
std::vector<SpiEraseCommand> erasesOf(ChipListLine &line, uint32_t chipSize)
{
    std::vector<SpiEraseCommand> erases;
    for (const std::string &item : line.list("erase")) {
        const std::size_t first = item.find('/');
        const std::size_t second = item.find('/', first == std::string::npos ? first : first + 1);
        if (std::count(item.begin(), item.end(), '/') != 3)
            line.fail("erase=" + item + ": size/opcode/typical/max, as 4K/20h/45ms/400ms");
        const std::vector<std::string> times = line.pair("erase", item.substr(second + 1));
        const SpiEraseCommand erase{line.bytesOf("erase", item.substr(0, first)),
                                    line.hexByteOf("erase", item.substr(first + 1, second - first - 1)),
                                    line.timeOf<milliseconds>("erase", times[0]),
                                    line.timeOf<milliseconds>("erase", times[1])};
        if (erase.size == 0 || chipSize % erase.size != 0)
            line.fail("erase=" + item + ": the block does not divide the chip");
        if (!erases.empty() && erase.size <= erases.back().size)
            line.fail("erase=: the blocks go smallest first");
        erases.push_back(erase);
    }
    return erases;
}

} // namespace

SpiFlashType SpiChipText::flash(ChipListLine &line)
{
    SpiFlashType type;
    type.name = line.name();
    type.jedecId = jedecIdOf(line);
    type.status = status(line, "status-write");
    if (line.has("status-enable"))
        type.status.writeEnable = line.hexByte("status-enable");
    if (type.status.writeEnable != 0x06 && type.status.writeEnable != 0x50)
        line.fail("status-enable= is 06h (WREN) or 50h (EWSR)");
    if (line.has("global"))
        readGlobalBits(line, type.status);
    if (line.has("size"))
        readGeometry(line, type);
    else if (line.has("page") || line.has("program") || line.has("erase") || line.has("chip-erase"))
        line.fail("page=, program=, erase= and chip-erase= come with size= (without it they are the SFDP table's)");
    type.sfdp = line.flag("sfdp", true);
    if (line.has("bpr")) {
        type.blockProtectionBytes = line.number("bpr");
        if (type.blockProtectionBytes < 3 || type.blockProtectionBytes > 64)
            line.fail("bpr= is the Block Protection Register's length in bytes, as 18 for the SST26VF064B");
    }
    if (type.size == 0 && !type.sfdp)
        line.fail("a flash without SFDP needs size= and its geometry");
    if (line.has("refuse-changes"))
        type.changesRefused = line.text("refuse-changes");
    type.datasheet = line.text("datasheet");
    type.source = line.origin();
    line.finish();
    return type;
}

void SpiChipText::readGeometry(ChipListLine &line, SpiFlashType &type)
{
    type.size = line.bytes("size");
    if (line.has("page"))
        type.pageSize = line.bytes("page");
    const bool widthGiven = line.has("address");
    if (widthGiven)
        type.addressBytes = static_cast<uint8_t>(line.number("address"));
    if (type.addressBytes != 3 && type.addressBytes != 4)
        line.fail("address= is 3 or 4");
    readFourByte(line, type, widthGiven);
    // A part that is only read needs no program and erase figures.
    if (line.has("refuse-changes") && !line.has("program") && !line.has("erase"))
        return;
    const std::vector<std::string> program = line.pair("program", line.text("program"));
    type.pageTypicalTime = line.timeOf<microseconds>("program", program[0]);
    type.pageMaxTime = line.timeOf<microseconds>("program", program[1]);
    type.eraseCommands = erasesOf(line, type.size);
    type.aai = line.flag("aai", false);
    if (type.aai && type.pageSize != 1)
        line.fail("aai=yes: the part programs a byte (page=1) or a word at a time");
    if (line.has("chip-erase")) {
        const std::vector<std::string> chip = line.pair("chip-erase", line.text("chip-erase"));
        type.chipEraseTypicalTime = line.timeOf<milliseconds>("chip-erase", chip[0]);
        type.chipEraseMaxTime = line.timeOf<milliseconds>("chip-erase", chip[1]);
    }
}

// global= the status bits a write of all zeros unprotects every sector with, of all ones
// protects them all; they take in the protect= bits, which then only report it.
void SpiChipText::readGlobalBits(ChipListLine &line, SpiStatusRegister::Layout &layout)
{
    layout.globalBits = line.hexByte("global");
    const bool reportsIt = (layout.globalBits & layout.protectBits) == layout.protectBits;
    if (!reportsIt || (layout.globalBits & (SpiStatusRegister::kWip | SpiStatusRegister::kWel | layout.lockBit)))
        line.fail("global= holds the protect= bits and neither WIP, WEL nor the lock bit");
}

// Past 16 MB a part takes either its own opcodes with four address bytes (13h, 12h, and the
// erase= opcodes as listed: 21h, DCh ...) or the classic ones in its 4-byte address mode
// (B7h, E9h); the datasheet says which, so the line must.
void SpiChipText::readFourByte(ChipListLine &line, SpiFlashType &type, bool widthGiven)
{
    constexpr uint32_t kThreeByteReach = 16u * 1024 * 1024;
    if (!line.has("four-byte")) {
        if (type.size > kThreeByteReach && type.addressBytes == 3)
            line.fail("a flash over 16 MB says how it is reached past 16 MB: four-byte=opcodes (13h, 12h and "
                      "the 4-byte erases in erase=) or four-byte=mode (B7h and E9h around the classic opcodes)");
        return;
    }
    const std::string way = line.text("four-byte");
    if (way != "opcodes" && way != "mode")
        line.fail("four-byte=" + way + ": opcodes or mode");
    if (type.size <= kThreeByteReach)
        line.fail("four-byte= is for a flash over 16 MB; this one is reached with 3 address bytes");
    if (widthGiven)
        line.fail("four-byte= gives the address bytes (4); leave out address=");
    type.addressBytes = 4;
    type.fourByteMode = way == "mode";
    if (line.has("mode-bit")) {
        if (way != "mode")
            line.fail("mode-bit= is for a flash reached past 16 MB in its address mode (four-byte=mode)");
        const std::string bit = line.text("mode-bit");
        const std::size_t slash = bit.find('/');
        if (slash == std::string::npos)
            line.fail("mode-bit=" + bit + ": the register's read opcode and the bit, as 15h/01h");
        type.modeIndicator = {line.hexByteOf("mode-bit", bit.substr(0, slash)),
                              line.hexByteOf("mode-bit", bit.substr(slash + 1))};
        const uint8_t mask = type.modeIndicator.mask;
        if (mask == 0 || (mask & (mask - 1)) != 0)
            line.fail("mode-bit=" + bit + ": the bit is one bit of the register, as 01h or 20h");
    }
    if (way == "opcodes") {
        type.readOpcode = 0x13;
        type.programOpcode = 0x12;
    }
}

Spi25Type SpiChipText::eeprom(ChipListLine &line)
{
    Spi25Type type;
    type.name = line.name();
    if (line.has("aliases"))
        type.aliases = line.list("aliases");
    type.size = line.bytes("size");
    type.pageSize = line.bytes("page");
    type.addressBytes = static_cast<uint8_t>(line.number("address"));
    if (type.addressBytes < 1 || type.addressBytes > 3)
        line.fail("address= is 1, 2 or 3");
    type.a8InInstruction = line.flag("a8", false);
    type.status = status(line, "write");
    type.datasheet = line.text("datasheet");
    type.source = line.origin();
    line.finish();
    return type;
}

// status= names bits 0 to 7 ("-" for one the datasheet leaves unused), protect= the BP bits,
// lock= the bit that locks the register (80h) or none.
SpiStatusRegister::Layout SpiChipText::status(ChipListLine &line, const char *writeKey)
{
    SpiStatusRegister::Layout layout{};
    const std::vector<std::string> names = line.list("status");
    if (names.size() != layout.names.size())
        line.fail("status= names the eight bits from bit 0, - for an unused one");
    for (std::size_t bit = 0; bit < names.size(); ++bit)
        layout.names[bit] = names[bit] == "-" ? std::string() : names[bit];
    layout.protectBits = line.hexByte("protect");
    const std::string lock = line.text("lock");
    layout.lockBit = lock == "none" ? 0 : line.hexByteOf("lock", lock);
    if (layout.lockBit != 0 && layout.lockBit != 0x80)
        line.fail("lock= is 80h (bit 7) or none");
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (((layout.protectBits | layout.lockBit) >> bit & 1) && names[bit] == "-")
            line.fail("status=: bit " + std::to_string(bit) + " protects or locks, so it has a name");
    }
    layout.writeMaxTime = line.time<milliseconds>(writeKey);
    return layout;
}
