#include "SimSpiFlashSheet.h"

#include "SimSfdpDump.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

void put(std::vector<uint8_t> &bytes, uint32_t offset, uint32_t dword)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(dword >> (8 * i));
}

// JESD216 times: a 5-bit count (stored less one) of the smallest unit it fits, the unit's
// number above it.
uint32_t timeField(microseconds time, const std::vector<microseconds> &units)
{
    for (uint32_t unit = 0; unit < units.size(); ++unit) {
        const int64_t count = (time.count() + units[unit].count() - 1) / units[unit].count();
        if (count <= 32)
            return unit << 5 | static_cast<uint32_t>(std::max<int64_t>(count, 1) - 1);
    }
    return static_cast<uint32_t>(units.size() - 1) << 5 | 31;
}

// Max = 2 * (field + 1) * typical.
uint32_t factorField(microseconds typical, microseconds max)
{
    const int64_t factor = (max.count() + typical.count() - 1) / typical.count();
    return static_cast<uint32_t>(std::clamp<int64_t>((factor + 1) / 2 - 1, 0, 15));
}

uint8_t exponent(uint32_t size)
{
    uint8_t n = 0;
    while ((uint32_t(1) << n) < size)
        ++n;
    return n;
}

// A larger part of a Winbond family: its name, the capacity byte of its JEDEC ID, its size.
SimSpiFlashSheet largerWinbond(const SimSpiFlashSheet &smaller, const char *name, uint8_t capacity, uint32_t megabytes)
{
    SimSpiFlashSheet sheet = smaller;
    sheet.name = name;
    sheet.jedecId = {0xEF, 0x40, capacity};
    sheet.size = megabytes * 1024 * 1024;
    return sheet;
}

// SST26: four 8 KB blocks and a 32 KB one at each end, 64 KB blocks between.
std::vector<SimSpiFlashSheet::Block> sst26Blocks(uint32_t size)
{
    std::vector<SimSpiFlashSheet::Block> blocks;
    const auto add = [&blocks](uint32_t count, uint32_t blockSize) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t start = blocks.empty() ? 0 : blocks.back().start + blocks.back().size;
            blocks.push_back({start, blockSize});
        }
    };
    add(4, 8192);
    add(1, 32768);
    add((size - 2 * 65536) / 65536, 65536);
    add(1, 32768);
    add(4, 8192);
    return blocks;
}

SimSpiFlashSheet sst26(const std::string &name, uint8_t idLow, uint32_t size)
{
    SimSpiFlashSheet sheet;
    sheet.name = name;
    sheet.jedecId = {0xBF, 0x26, idLow};
    sheet.size = size;
    sheet.erases = {{0x20, 4096, milliseconds(18), milliseconds(25)}};
    sheet.programTime = microseconds(1500);
    sheet.programMaxTime = microseconds(1500);
    sheet.chipEraseTime = milliseconds(35);
    sheet.chipEraseMaxTime = milliseconds(50);
    sheet.statusWritable = 0;
    sheet.bpBits = 0;
    sheet.tbBit = false;
    sheet.protectionBlocks = sst26Blocks(size);
    sheet.busyInBit7 = true;
    sheet.sfdpDump = SimSfdpDump::sst26vf064b();
    // The Basic Flash Parameter Table's density (bits less one) at 34h; the sector map's
    // middle region (256-byte units less one in bits 31:8) at 10Ch.
    put(sheet.sfdpDump, 0x34, size * 8 - 1);
    const uint32_t middle = size - 2 * 65536;
    put(sheet.sfdpDump, 0x10C, (middle / 256 - 1) << 8 | (sheet.sfdpDump[0x10C] & 0xFFu));
    return sheet;
}

} // namespace

uint32_t SimSpiFlashSheet::protectionBytes() const
{
    // Two bits for each of the eight 8 KB blocks, one for every other block.
    return protectionBlocks.empty() ? 0 : static_cast<uint32_t>(protectionBlocks.size() + 8) / 8;
}

std::vector<uint8_t> SimSpiFlashSheet::sfdp() const
{
    if (!hasSfdp)
        return {};
    if (!sfdpDump.empty())
        return sfdpDump;
    constexpr uint32_t basicAt = 0x30, fourByteAt = 0x80;
    std::vector<uint8_t> bytes(fourByteAt + (fourByteOpcodes ? 8 : 0), 0xFF);
    // SFDP header: signature, revision 1.6, one parameter header less one, legacy access.
    put(bytes, 0, 'S' | 'F' << 8 | 'D' << 16 | uint32_t('P') << 24);
    put(bytes, 4, 0xFF000106 | (fourByteOpcodes ? 1u : 0u) << 16);
    put(bytes, 8, 0x10010600);
    put(bytes, 12, 0xFF000000 | basicAt);
    if (fourByteOpcodes) {
        put(bytes, 16, 0x02010084);
        put(bytes, 20, 0xFF000000 | fourByteAt);
    }
    std::vector<uint32_t> basic(16, 0xFFFFFFFF);
    const auto fourK = std::find_if(erases.begin(), erases.end(), [](const Erase &e) { return e.size == 4096; });
    const uint32_t modes = fourByteOpcodes || addressMode ? 1 : addressBytes == 4 ? 2 : 0;
    basic[0] = 0xFF0000E4 | modes << 17 | (fourK != erases.end() ? 0x01u | uint32_t(fourK->opcode) << 8 : 0xFF03u);
    basic[1] = size * 8 - 1;
    basic[7] = basic[8] = 0;
    uint32_t eraseTimes = 0;
    uint32_t eraseFactor = 0;
    for (std::size_t i = 0; i < erases.size() && i < 4; ++i) {
        basic[7 + i / 2] |= uint32_t(exponent(erases[i].size) | erases[i].opcode << 8) << (16 * (i % 2));
        eraseTimes |= timeField(erases[i].time, {milliseconds(1), milliseconds(16), milliseconds(128), seconds(1)})
                      << (4 + 7 * i);
        eraseFactor = std::max(eraseFactor, factorField(erases[i].time, erases[i].maxTime));
    }
    basic[9] = eraseTimes | eraseFactor;
    const uint32_t programFactor = std::max(factorField(programTime, programMaxTime),
                                            factorField(chipEraseTime, chipEraseMaxTime));
    basic[10] = 0x80000000u | programFactor | uint32_t(exponent(pageSize)) << 4
                | timeField(programTime, {microseconds(8), microseconds(64)}) << 8
                | timeField(chipEraseTime, {milliseconds(16), milliseconds(256), seconds(4), seconds(64)}) << 24;
    for (std::size_t i = 0; i < basic.size(); ++i)
        put(bytes, basicAt + 4 * i, basic[i]);
    if (fourByteOpcodes) {
        // 4-byte address instruction table: 13h read and 12h program, the erase types' 4-byte forms.
        uint32_t supported = 0x41;
        uint32_t opcodes = 0xFFFFFFFF;
        for (std::size_t i = 0; i < erases.size() && i < 4; ++i) {
            const uint8_t opcode = erases[i].fourByteOpcode;
            if (opcode != 0) {
                supported |= 1u << (9 + i);
                opcodes = (opcodes & ~(0xFFu << (8 * i))) | uint32_t(opcode) << (8 * i);
            }
        }
        put(bytes, fourByteAt, supported);
        put(bytes, fourByteAt + 4, opcodes);
    }
    return bytes;
}

const std::vector<SimSpiFlashSheet> &SimSpiFlashSheet::all()
{
    static const std::vector<SimSpiFlashSheet> sheets = [] {
        std::vector<SimSpiFlashSheet> list;
        // Winbond W25Q32JV datasheet (3V 32M-bit serial flash, revision G, March 2018): JEDEC ID
        // EF 40 16; tPP 0.4/3 ms, tSE 45/400 ms, tBE1 120/1600 ms, tBE2 150/2000 ms, tCE 10/50 s,
        // tW 10/15 ms as in the W25Q64JV (typical/max); SR1 BP0-BP2, TB, SEC, SRP.
        SimSpiFlashSheet w25q32;
        w25q32.name = "W25Q32";
        w25q32.jedecId = {0xEF, 0x40, 0x16};
        w25q32.size = 4 * 1024 * 1024;
        w25q32.erases = {{0x20, 4096, milliseconds(45), milliseconds(400)},
                         {0x52, 32768, milliseconds(120), milliseconds(1600)},
                         {0xD8, 65536, milliseconds(150), milliseconds(2000)}};
        w25q32.programTime = microseconds(400);
        w25q32.programMaxTime = milliseconds(3);
        w25q32.chipEraseTime = seconds(10);
        w25q32.chipEraseMaxTime = seconds(50);
        w25q32.statusWriteTime = milliseconds(10);
        list.push_back(w25q32);
        // Numonyx M25P20 datasheet (rev. 14, March 2010): JEDEC ID 20 20 12, no SFDP, four 64 KB
        // sectors (D8h) and bulk erase (C7h); tPP 0.8/5 ms, tSE 0.6/3 s, tBE 3 s typical, tW 5/15
        // ms; status register BP0-BP1 (a quarter, a half, all) and SRWD.
        SimSpiFlashSheet m25p20;
        m25p20.name = "M25P20";
        m25p20.jedecId = {0x20, 0x20, 0x12};
        m25p20.size = 256 * 1024;
        m25p20.erases = {{0xD8, 65536, milliseconds(600), seconds(3)}};
        m25p20.programTime = microseconds(800);
        m25p20.programMaxTime = milliseconds(5);
        m25p20.chipEraseTime = seconds(3);
        m25p20.statusWriteTime = milliseconds(5);
        m25p20.statusWritable = 0x8C;
        m25p20.bpBits = 2;
        m25p20.tbBit = false;
        m25p20.hasSfdp = false;
        list.push_back(m25p20);
        // Winbond W25Q128JV datasheet (3V 128M-bit serial flash, revision D, May 2017): JEDEC ID
        // EF 40 18, 16 MB, still reached with 3 address bytes; the erases, tSE, tBE1, tBE2 and tW
        // as in the W25Q32JV, tPP 0.7/3 ms, tCE 40/200 s; SR1 BP0-BP2, TB, SEC, SRP; SFDP.
        SimSpiFlashSheet w25q128 = largerWinbond(w25q32, "W25Q128", 0x18, 16);
        w25q128.programTime = microseconds(700);
        w25q128.chipEraseTime = seconds(40);
        w25q128.chipEraseMaxTime = seconds(200);
        list.push_back(w25q128);
        // SST SST25VF016B datasheet: JEDEC ID BF 25 41, no SFDP; byte program 02h and AAI word
        // program ADh, tBP 7/10 us; tSE = tBE 18/25 ms (4 KB 20h, 32 KB 52h, 64 KB D8h), tSCE
        // 35/50 ms; status BUSY, WEL, BP0-BP3, AAI, BPL with BP0-BP2 set at power-up; WRSR
        // armed by EWSR (50h). The model protects by BP0-BP2 in halves, all of it at 7.
        SimSpiFlashSheet sst25vf016b;
        sst25vf016b.name = "SST25VF016B";
        sst25vf016b.jedecId = {0xBF, 0x25, 0x41};
        sst25vf016b.size = 2 * 1024 * 1024;
        sst25vf016b.pageSize = 1;
        sst25vf016b.erases = {{0x20, 4096, milliseconds(18), milliseconds(25)},
                              {0x52, 32768, milliseconds(18), milliseconds(25)},
                              {0xD8, 65536, milliseconds(18), milliseconds(25)}};
        sst25vf016b.programTime = microseconds(7);
        sst25vf016b.programMaxTime = microseconds(10);
        sst25vf016b.chipEraseTime = milliseconds(35);
        sst25vf016b.chipEraseMaxTime = milliseconds(50);
        sst25vf016b.statusWriteTime = microseconds(0);
        sst25vf016b.statusWritable = 0xBC;
        sst25vf016b.tbBit = false;
        sst25vf016b.hasSfdp = false;
        sst25vf016b.aai = true;
        sst25vf016b.statusWriteEnable = 0x50;
        sst25vf016b.powerUpStatus = 0x1C;
        list.push_back(sst25vf016b);
        // Microchip SST26VF016B, SST26VF032B and SST26VF064B datasheets (DS20005262,
        // DS20005218, DS20005119): JEDEC IDs BF 26 41/42/43; 4 KB sectors (20h) everywhere, D8h
        // erasing the 8, 32 or 64 KB block it lands in, tSE = tBE 18/25 ms, tSCE 35/50 ms, tPP
        // 1.5 ms max (the model busy that long); every block write-locked by the Block
        // Protection Register at power-up. The 064B serves its SFDP as read from a real chip;
        // the others that table with their size in its density and its sector map.
        list.push_back(sst26("SST26VF016B", 0x41, 2 * 1024 * 1024));
        list.push_back(sst26("SST26VF032B", 0x42, 4 * 1024 * 1024));
        list.push_back(sst26("SST26VF064B", 0x43, 8 * 1024 * 1024));
        // Winbond W25X10A/W25X20A/W25X40A/W25X80A datasheet: JEDEC ID EF 30 13, 512 KB, no SFDP;
        // 4 KB sectors (20h) and 64 KB blocks (D8h), no 32 KB erase; chip erase (C7h/60h);
        // status register BUSY, WEL, BP0-BP2, TB, bit 6 reserved, SRP. Typical times as
        // remembered from its AC table: tPP 1 ms, tSE 60 ms, tBE 500 ms, tCE 6 s, tW 10 ms.
        SimSpiFlashSheet w25x40;
        w25x40.name = "W25X40";
        w25x40.jedecId = {0xEF, 0x30, 0x13};
        w25x40.size = 512 * 1024;
        w25x40.erases = {{0x20, 4096, milliseconds(60), milliseconds(400)},
                         {0xD8, 65536, milliseconds(500), seconds(2)}};
        w25x40.programTime = milliseconds(1);
        w25x40.programMaxTime = milliseconds(3);
        w25x40.chipEraseTime = seconds(6);
        w25x40.statusWriteTime = milliseconds(10);
        w25x40.statusWritable = 0xBC;
        w25x40.hasSfdp = false;
        list.push_back(w25x40);
        // Macronix MX25L1605D/MX25L3205D/MX25L6405D datasheet: JEDEC ID C2 20 15, 2 MB, no SFDP
        // (the MX25L1606E that answers the same ID has it); 4 KB sectors (20h), 64 KB blocks
        // (D8h), chip erase; status register WIP, WEL, BP0-BP3, CP (not written by WRSR), SRWD.
        // Typical times as remembered: tPP 1.4 ms, tSE 60 ms, tBE 700 ms, tCE 15 s, tW 40 ms.
        SimSpiFlashSheet mx25l1605d;
        mx25l1605d.name = "MX25L1605D";
        mx25l1605d.jedecId = {0xC2, 0x20, 0x15};
        mx25l1605d.size = 2 * 1024 * 1024;
        mx25l1605d.erases = {{0x20, 4096, milliseconds(60), milliseconds(300)},
                             {0xD8, 65536, milliseconds(700), seconds(2)}};
        mx25l1605d.programTime = microseconds(1400);
        mx25l1605d.programMaxTime = milliseconds(5);
        mx25l1605d.chipEraseTime = seconds(15);
        mx25l1605d.statusWriteTime = milliseconds(40);
        mx25l1605d.statusWritable = 0xBC;
        mx25l1605d.bpBits = 4;
        mx25l1605d.tbBit = false;
        mx25l1605d.hasSfdp = false;
        list.push_back(mx25l1605d);
        // Winbond W25Q256FV (revision H, February 2015) and W25Q256JV (revision I, October 2018):
        // JEDEC ID EF 40 19, 32 MB; the erases and tW as in the W25Q32JV, tSE 50/400 ms, tPP
        // 0.7/3 ms, tCE 80/400 s; SR1 BP0-BP3 (bit 5 BP3, bit 6 TB). The FV takes no 4-byte program
        // or erase opcodes, so the model takes none: past 16 MB only the 4-byte address mode
        // (B7h, E9h), off at power-up unless ADP is set; ADS, bit 0 of SR3 (15h), shows it.
        SimSpiFlashSheet w25q256 = largerWinbond(w25q32, "W25Q256", 0x19, 32);
        w25q256.erases[0].time = milliseconds(50);
        w25q256.programTime = microseconds(700);
        w25q256.chipEraseTime = seconds(80);
        w25q256.chipEraseMaxTime = seconds(400);
        w25q256.bpBits = 4;
        w25q256.tbBit = false;
        w25q256.addressMode = true;
        w25q256.modeRegisterOpcode = 0x15;
        w25q256.modeRegisterBit = 0x01;
        list.push_back(w25q256);
        // Winbond W25Q512JV: JEDEC ID EF 40 20, 64 MB, the W25Q256JV's times; 13h, 12h, 21h and DCh
        // with four address bytes, listed in its 4-byte address instruction table; no 5Ch, so its
        // 32 KB erase reaches past 16 MB only in the 4-byte address mode.
        SimSpiFlashSheet w25q512 = largerWinbond(w25q256, "W25Q512", 0x20, 64);
        w25q512.fourByteOpcodes = true;
        w25q512.erases[0].fourByteOpcode = 0x21;
        w25q512.erases[2].fourByteOpcode = 0xDC;
        list.push_back(w25q512);
        return list;
    }();
    return sheets;
}

const SimSpiFlashSheet &SimSpiFlashSheet::byName(const std::string &name)
{
    for (const SimSpiFlashSheet &sheet : all()) {
        if (std::equal(name.begin(), name.end(), sheet.name.begin(), sheet.name.end(),
                       [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
            return sheet;
    }
    throw std::invalid_argument("no model of a SPI flash named " + name);
}
