#include "SpiChipTable.h"

#include <algorithm>
#include <cctype>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

using Names = std::array<const char *, 8>;

const Names kWinbondBits{"BUSY", "WEL", "BP0", "BP1", "BP2", "TB", "SEC", "SRP0"};

// A part whose geometry and times come from its SFDP table: the ID, the name and what its
// status register holds. protectBits are the BP bits proper; TB and SEC only say where the
// protected blocks lie and need no clearing.
SpiFlashType named(const char *name, std::array<uint8_t, 3> id, uint8_t protectBits, const Names &bits)
{
    SpiFlashType type;
    type.name = name;
    type.jedecId = id;
    type.status = {protectBits, 0x80, bits, milliseconds(100)};
    return type;
}

// Winbond W25Q..JV, 3 V, 256-byte pages: tPP 3 ms, tSE (4 KB) 45/400 ms, tBE1 (32 KB)
// 120/1600 ms, tBE2 (64 KB) 150/2000 ms, tW 10/15 ms (typical/max), the same in the W25Q64JV
// (revision J, March 2018) and W25Q128JV (revision D, May 2017) AC tables; the chip erase and
// the typical page time per size.
SpiFlashType winbondJv(const char *name, uint8_t capacity, uint32_t size, microseconds pageTypical,
                       seconds chipTypical, seconds chipMax)
{
    SpiFlashType type = named(name, {0xEF, 0x40, capacity}, 0x1C, kWinbondBits);
    type.size = size;
    type.pageTypicalTime = pageTypical;
    type.pageMaxTime = milliseconds(3);
    type.eraseCommands = {{4096, 0x20, milliseconds(45), milliseconds(400)},
                          {32768, 0x52, milliseconds(120), milliseconds(1600)},
                          {65536, 0xD8, milliseconds(150), milliseconds(2000)}};
    type.chipEraseTypicalTime = chipTypical;
    type.chipEraseMaxTime = chipMax;
    type.status.writeMaxTime = milliseconds(15);
    return type;
}

// SST25VF..B: programmed a byte or a word at a time (AAI), with EWSR before a status write.
SpiFlashType sst25vf(const char *name, uint8_t device, uint32_t size)
{
    SpiFlashType type = named(name, {0xBF, 0x25, device}, 0x3C, {"BUSY", "WEL", "BP0", "BP1", "BP2", "BP3", "AAI", "BPL"});
    type.size = size;
    type.pageSize = 1;
    type.pageTypicalTime = microseconds(7);
    type.pageMaxTime = microseconds(10);
    type.eraseCommands = {{4096, 0x20, milliseconds(18), milliseconds(25)},
                          {32768, 0x52, milliseconds(18), milliseconds(25)},
                          {65536, 0xD8, milliseconds(18), milliseconds(25)}};
    type.sfdp = false;
    type.changesRefused = "the " + std::string(name) + " programs a byte or a word at a time (SST's AAI "
                          "programming, status writes after EWSR), which Kavlet does not drive: it reads this "
                          "chip but does not change it";
    return type;
}

std::vector<SpiFlashType> makeFlashes()
{
    std::vector<SpiFlashType> flashes;
    // Winbond W25Q32JV datasheet (revision G, March 2018, as quoted; no copy was at hand):
    // tCE 10/50 s, tPP 0.4/3 ms, the erase times above; its tW taken from its JV siblings.
    flashes.push_back(winbondJv("W25Q32", 0x16, 4u << 20, microseconds(400), seconds(10), seconds(50)));
    // Winbond W25Q64JV datasheet (revision J): tCE 20/100 s, tPP 0.4 ms typical.
    flashes.push_back(winbondJv("W25Q64", 0x17, 8u << 20, microseconds(400), seconds(20), seconds(100)));
    // Winbond W25Q128JV datasheet (revision D): tCE 40/200 s, tPP 0.7 ms typical.
    flashes.push_back(winbondJv("W25Q128", 0x18, 16u << 20, microseconds(700), seconds(40), seconds(200)));
    // Winbond W25Q16JV datasheet: ID EF 40 15, status register 1 as the W25Q32JV's; SFDP.
    flashes.push_back(named("W25Q16", {0xEF, 0x40, 0x15}, 0x1C, kWinbondBits));

    // Numonyx/Micron M25P20 datasheet (rev. 14, March 2010): ID 20 20 12, no SFDP, four 64 KB
    // sectors (D8h); tPP 0.8/5 ms, tSE 0.6/3 s, tW 15 ms max (maxima as in ST's M25P20
    // simulation model); BP0-BP1 and SRWD. Its bulk erase (3 s typical; 6 s at most only in
    // ST's 2002 model) is left out: the four sector erases serve instead.
    SpiFlashType m25p20 = named("M25P20", {0x20, 0x20, 0x12}, 0x0C,
                                {"WIP", "WEL", "BP0", "BP1", nullptr, nullptr, nullptr, "SRWD"});
    m25p20.size = 256u << 10;
    m25p20.pageTypicalTime = microseconds(800);
    m25p20.pageMaxTime = milliseconds(5);
    m25p20.eraseCommands = {{65536, 0xD8, milliseconds(600), milliseconds(3000)}};
    m25p20.status.writeMaxTime = milliseconds(15);
    m25p20.sfdp = false;
    flashes.push_back(m25p20);

    // Micron N25Q032A/N25Q064A/N25Q128A datasheets: IDs 20 BA 16/17/18; status register BP0-BP2,
    // TB (bit 5), BP3 (bit 6), SRWD; SFDP.
    const Names n25qBits{"WIP", "WEL", "BP0", "BP1", "BP2", "TB", "BP3", "SRWD"};
    flashes.push_back(named("N25Q032", {0x20, 0xBA, 0x16}, 0x5C, n25qBits));
    flashes.push_back(named("N25Q064", {0x20, 0xBA, 0x17}, 0x5C, n25qBits));
    flashes.push_back(named("N25Q128", {0x20, 0xBA, 0x18}, 0x5C, n25qBits));

    // Macronix MX25L1606E, MX25L3233F, MX25L6433F, MX25L12835F datasheets: IDs C2 20 15/16/17/18;
    // status register BP0-BP3, QE (bit 6, non-volatile: never touched), SRWD; SFDP.
    const Names macronixBits{"WIP", "WEL", "BP0", "BP1", "BP2", "BP3", "QE", "SRWD"};
    flashes.push_back(named("MX25L1606E", {0xC2, 0x20, 0x15}, 0x3C, macronixBits));
    flashes.push_back(named("MX25L3233F", {0xC2, 0x20, 0x16}, 0x3C, macronixBits));
    flashes.push_back(named("MX25L6433F", {0xC2, 0x20, 0x17}, 0x3C, macronixBits));
    flashes.push_back(named("MX25L12835F", {0xC2, 0x20, 0x18}, 0x3C, macronixBits));

    // GigaDevice GD25Q16C/GD25Q32C/GD25Q64C/GD25Q128C datasheets: IDs C8 40 15/16/17/18;
    // status register BP0-BP4 (bits 2-6), SRP0; SFDP.
    const Names gigaBits{"WIP", "WEL", "BP0", "BP1", "BP2", "BP3", "BP4", "SRP0"};
    flashes.push_back(named("GD25Q16", {0xC8, 0x40, 0x15}, 0x7C, gigaBits));
    flashes.push_back(named("GD25Q32", {0xC8, 0x40, 0x16}, 0x7C, gigaBits));
    flashes.push_back(named("GD25Q64", {0xC8, 0x40, 0x17}, 0x7C, gigaBits));
    flashes.push_back(named("GD25Q128", {0xC8, 0x40, 0x18}, 0x7C, gigaBits));

    // Eon EN25Q32B and EN25Q64 datasheets: IDs 1C 30 16/17; BP0-BP3 (bits 2-5), SRP; geometry
    // from SFDP where the part has it.
    const Names eonBits{"WIP", "WEL", "BP0", "BP1", "BP2", "BP3", nullptr, "SRP"};
    flashes.push_back(named("EN25Q32", {0x1C, 0x30, 0x16}, 0x3C, eonBits));
    flashes.push_back(named("EN25Q64", {0x1C, 0x30, 0x17}, 0x3C, eonBits));

    // SST25VF016B and SST25VF032B datasheets: IDs BF 25 41/4A, no SFDP; 4/32/64 KB erases 25 ms max,
    // byte program 10 us max; refused for changes (AAI).
    flashes.push_back(sst25vf("SST25VF016B", 0x41, 2u << 20));
    flashes.push_back(sst25vf("SST25VF032B", 0x4A, 4u << 20));
    return flashes;
}

// lock: the name of bit 7 where it locks the status register (WPEN, SRWD), nullptr where the
// part has no such bit.
Spi25Type eeprom(const char *name, uint32_t size, uint32_t page, uint8_t addressBytes, const char *lock,
                 milliseconds writeCycle = milliseconds(5))
{
    Spi25Type type;
    type.name = name;
    type.size = size;
    type.pageSize = page;
    type.addressBytes = addressBytes;
    type.status.lockBit = lock ? 0x80 : 0;
    type.status.names[7] = lock;
    type.status.writeMaxTime = writeCycle;
    return type;
}

Spi25Type withA8(Spi25Type type)
{
    type.a8InInstruction = true;
    return type;
}

std::vector<Spi25Type> makeEeproms()
{
    std::vector<Spi25Type> eeproms;
    // Microchip 25AA010A/25LC010A data sheet (DS21832H): 128 x 8, 16-byte page, 5 ms.
    eeproms.push_back(eeprom("25LC010A", 128, 16, 1, nullptr));
    // Microchip 25AA040/25LC040/25C040 data sheet (DS21204E): 512 x 8, A8 in the instruction,
    // 16-byte page, 5 ms; status bits 7-4 don't care.
    eeproms.push_back(withA8(eeprom("25LC040", 512, 16, 1, nullptr)));
    // Microchip 25AA640/25LC640 (DS21223H) and 25AA640A/25LC640A data sheets: 8192 x 8,
    // 32-byte page, 5 ms, WPEN.
    eeproms.push_back(eeprom("25LC640", 8192, 32, 2, "WPEN"));
    eeproms.push_back(eeprom("25LC640A", 8192, 32, 2, "WPEN"));
    // Microchip 25AA256/25LC256 data sheet (DS21822F): 32,768 x 8, 64-byte page, 5 ms, WPEN.
    eeproms.push_back(eeprom("25LC256", 32768, 64, 2, "WPEN"));
    // Microchip 25AA1024/25LC1024 data sheet (DS20001836): 128 K x 8, 256-byte page, 24-bit
    // address, 6 ms, WPEN.
    eeproms.push_back(eeprom("25LC1024", 131072, 256, 3, "WPEN", milliseconds(6)));
    // Microchip (Atmel) AT25010B/AT25020B/AT25040B data sheet (DS20006251A): 128/256/512 x 8,
    // 8-byte page, A8 in the instruction on the AT25040B, 5 ms, WPEN.
    eeproms.push_back(eeprom("AT25010B", 128, 8, 1, "WPEN"));
    eeproms.push_back(eeprom("AT25020B", 256, 8, 1, "WPEN"));
    eeproms.push_back(withA8(eeprom("AT25040B", 512, 8, 1, "WPEN")));
    // ST M95128 datasheet (Doc ID 5798 Rev 15) and M95256 datasheet (DocID12276): 16/32 Kbytes,
    // 64-byte page, 5 ms, SRWD.
    eeproms.push_back(eeprom("M95128", 16384, 64, 2, "SRWD"));
    eeproms.push_back(eeprom("M95256", 32768, 64, 2, "SRWD"));
    return eeproms;
}

// Upper case, 25AA read as 25LC.
std::string key(const std::string &name)
{
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper.rfind("25AA", 0) == 0)
        upper.replace(0, 4, "25LC");
    return upper;
}

} // namespace

const std::vector<SpiFlashType> &SpiChipTable::flashes()
{
    static const std::vector<SpiFlashType> table = makeFlashes();
    return table;
}

const std::vector<Spi25Type> &SpiChipTable::eeproms()
{
    static const std::vector<Spi25Type> table = makeEeproms();
    return table;
}

const SpiFlashType *SpiChipTable::flashByName(const std::string &name)
{
    for (const SpiFlashType &type : flashes()) {
        if (key(type.name) == key(name))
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
    for (const Spi25Type &type : eeproms()) {
        if (key(type.name) == key(name))
            return &type;
    }
    return nullptr;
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
    // JEP106 bank 1 codes of the makers in this table and a few more seen in the SPI socket.
    switch (manufacturer) {
    case 0x01: return "Spansion/Cypress";
    case 0x1C: return "Eon";
    case 0x1F: return "Adesto/Atmel";
    case 0x20: return "Micron/ST";
    case 0x9D: return "ISSI";
    case 0xBF: return "SST/Microchip";
    case 0xC2: return "Macronix";
    case 0xC8: return "GigaDevice";
    case 0xEF: return "Winbond";
    default: return {};
    }
}
