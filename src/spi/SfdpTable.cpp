#include "SfdpTable.h"

#include "SpiError.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kHeaderBytes = 8;
constexpr uint8_t kBasicIdMsb = 0xFF, kBasicIdLsb = 0x00;
constexpr uint8_t kFourByteIdMsb = 0xFF, kFourByteIdLsb = 0x84;
constexpr uint8_t kSectorMapIdMsb = 0xFF, kSectorMapIdLsb = 0x81;
constexpr uint32_t kSixteenMegabytes = 16u * 1024 * 1024;
// DWORDs 1-16 (JESD216B) hold all the protocol uses; later ones are never read.
constexpr uint32_t kBasicDwordsUsed = 16;
// JESD216 (1.0) has nine DWORDs; the timing and page size DWORDs came with JESD216A.
constexpr uint32_t kBasicDwordsMin = 9;
constexpr uint32_t kBasicDwordsWithTimes = 11;

struct ParameterHeader {
    uint16_t id;
    uint8_t major;
    uint8_t minor;
    uint32_t dwords;
    uint32_t pointer;
};

SpiError badTable(const std::string &what)
{
    return SpiError("the chip's SFDP table is not usable: " + what);
}

uint32_t bits(uint32_t dword, unsigned high, unsigned low)
{
    return (dword >> low) & ((1u << (high - low + 1)) - 1);
}

std::vector<uint8_t> readExactly(const SfdpTable::Reader &reader, uint32_t address, uint32_t count)
{
    std::vector<uint8_t> bytes = reader(address, count);
    if (bytes.size() < count)
        throw badTable("it ends at byte " + std::to_string(address + bytes.size()) + ", inside a part it announces");
    bytes.resize(count);
    return bytes;
}

std::vector<uint32_t> readDwords(const SfdpTable::Reader &reader, const ParameterHeader &header, uint32_t count)
{
    const std::vector<uint8_t> bytes = readExactly(reader, header.pointer, count * 4);
    std::vector<uint32_t> dwords(count);
    for (uint32_t i = 0; i < count; ++i)
        dwords[i] = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    return dwords;
}

std::vector<ParameterHeader> readHeaders(const SfdpTable::Reader &reader)
{
    const std::vector<uint8_t> header = readExactly(reader, 0, kHeaderBytes);
    if (header[0] != 'S' || header[1] != 'F' || header[2] != 'D' || header[3] != 'P') {
        char signature[16];
        std::snprintf(signature, sizeof signature, "%02X %02X %02X %02X", header[0], header[1], header[2], header[3]);
        throw SpiError(std::string("the chip has no SFDP table (its signature reads ") + signature
                       + ", not 53 46 44 50, 'SFDP')");
    }
    if (header[5] != 1)
        throw badTable("SFDP major revision " + std::to_string(header[5]) + " is not JESD216's 1");
    const uint32_t count = header[6] + 1u;
    const std::vector<uint8_t> bytes = readExactly(reader, kHeaderBytes, count * kHeaderBytes);
    std::vector<ParameterHeader> headers;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *h = &bytes[i * kHeaderBytes];
        headers.push_back({static_cast<uint16_t>(h[7] << 8 | h[0]), h[2], h[1], h[3],
                           static_cast<uint32_t>(h[4] | h[5] << 8 | h[6] << 16)});
    }
    return headers;
}

// The newest table of that id whose major revision this parser knows; nullptr when none.
const ParameterHeader *newest(const std::vector<ParameterHeader> &headers, uint8_t msb, uint8_t lsb)
{
    const ParameterHeader *best = nullptr;
    for (const ParameterHeader &header : headers) {
        if (header.id == (msb << 8 | lsb) && header.major == 1 && (!best || header.minor > best->minor))
            best = &header;
    }
    return best;
}

// Units of DWORD 10's erase times: 1 ms, 16 ms, 128 ms, 1 s.
std::chrono::milliseconds eraseTime(uint32_t field)
{
    static constexpr int kUnits[] = {1, 16, 128, 1000};
    return std::chrono::milliseconds((bits(field, 4, 0) + 1) * kUnits[bits(field, 6, 5)]);
}

} // namespace

std::string SfdpTable::sizeText(uint64_t bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KB";
    return std::to_string(bytes) + " bytes";
}

SfdpTable SfdpTable::parse(const std::vector<uint8_t> &image, const std::array<uint8_t, 3> &jedecId)
{
    return read([&image](uint32_t address, uint32_t count) {
        if (address >= image.size())
            return std::vector<uint8_t>();
        const auto begin = image.begin() + address;
        return std::vector<uint8_t>(begin, begin + std::min<std::size_t>(count, image.size() - address));
    }, jedecId);
}

SfdpTable SfdpTable::read(const Reader &reader, const std::array<uint8_t, 3> &jedecId)
{
    const std::vector<ParameterHeader> headers = readHeaders(reader);
    const ParameterHeader *basic = newest(headers, kBasicIdMsb, kBasicIdLsb);
    if (!basic)
        throw badTable("it has no Basic Flash Parameter Table of JESD216 revision 1");
    if (basic->dwords < kBasicDwordsMin)
        throw badTable("its Basic Flash Parameter Table has " + std::to_string(basic->dwords)
                       + " DWORDs, JESD216 gives at least 9");
    SfdpTable table;
    table.erratum_ = SfdpErratum::find(jedecId);
    table.bfptMajor_ = basic->major;
    table.bfptMinor_ = basic->minor;
    const std::vector<uint32_t> dwords = readDwords(reader, *basic, std::min(basic->dwords, kBasicDwordsUsed));
    table.parseBasic(dwords);
    table.checkAddressModes();
    table.parseEraseTypes(dwords);
    if (dwords.size() >= kBasicDwordsWithTimes)
        table.parseTimes(dwords);
    if (const ParameterHeader *fourByte = newest(headers, kFourByteIdMsb, kFourByteIdLsb)) {
        if (fourByte->dwords >= 2) {
            const std::vector<uint32_t> four = readDwords(reader, *fourByte, 2);
            table.fourByte_.present = true;
            table.fourByte_.supported = four[0];
            for (unsigned i = 0; i < 4; ++i)
                table.fourByte_.eraseOpcodes[i] = static_cast<uint8_t>(four[1] >> (8 * i));
        }
    }
    if (const ParameterHeader *map = newest(headers, kSectorMapIdMsb, kSectorMapIdLsb))
        table.parseSectorMap(readDwords(reader, *map, std::min<uint32_t>(map->dwords, 64)));
    table.checkEraseOpcodes();
    return table;
}

void SfdpTable::parseBasic(const std::vector<uint32_t> &dwords)
{
    switch (bits(dwords[0], 18, 17)) {
    case 0: addressModes_ = AddressModes::ThreeOnly; break;
    case 1: addressModes_ = AddressModes::ThreeOrFour; break;
    case 2: addressModes_ = AddressModes::FourOnly; break;
    default: throw badTable("its address bytes field (DWORD 1 bits 18:17) holds the reserved value 3");
    }
    // Density in bits: N - 1 below 2 Gbit, 2^N above (bit 31 set).
    const uint32_t density = dwords[1];
    uint64_t sizeBits;
    if (density & 0x80000000u) {
        const uint32_t exponent = density & 0x7FFFFFFFu;
        if (exponent < 3 || exponent > 34)
            throw badTable("it gives a density of 2^" + std::to_string(exponent) + " bits");
        sizeBits = uint64_t(1) << exponent;
    } else {
        sizeBits = uint64_t(density) + 1;
    }
    if (sizeBits % 8 != 0 || sizeBits < 8 * 1024)
        throw badTable("it gives a density of " + std::to_string(sizeBits) + " bits");
    size_ = static_cast<uint32_t>(sizeBits / 8);
    // Before JESD216A: 64 bytes or more when bit 2 is set (256 on the parts of that time), else one.
    pageSize_ = (dwords[0] & 0x4) ? 256 : 1;
}

void SfdpTable::checkAddressModes() const
{
    if (size_ <= kSixteenMegabytes || addressModes_ != AddressModes::ThreeOnly)
        return;
    if (erratum_ && erratum_->takesFourByteOpcodes)
        return;
    throw badTable("a chip of " + sizeText(size_) + " that takes 3-byte addresses only needs a bank register, "
                   "which is not driven here");
}

void SfdpTable::parseEraseTypes(const std::vector<uint32_t> &dwords)
{
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t field = bits(dwords[7 + i / 2], 16 * (i % 2) + 15, 16 * (i % 2));
        const uint32_t exponent = field & 0xFF;
        if (exponent == 0)
            continue;
        if (exponent < 8 || exponent > 30 || (uint64_t(1) << exponent) > size_)
            throw badTable("erase type " + std::to_string(i + 1) + " gives a block of 2^" + std::to_string(exponent) + " bytes");
        eraseTypes_.push_back({i + 1, uint32_t(1) << exponent, static_cast<uint8_t>(field >> 8)});
    }
    // A JESD216 table may leave DWORDs 8-9 empty and give only the 4 KB erase of DWORD 1.
    if (eraseTypes_.empty() && bits(dwords[0], 1, 0) == 1)
        eraseTypes_.push_back({1, 4096, static_cast<uint8_t>(bits(dwords[0], 15, 8))});
    if (eraseTypes_.empty())
        throw badTable("it names no erase command");
}

// JESD216B's Sector Map Parameter Table: descriptors, each ending the list when bit 0 is set; a
// command descriptor (bit 1 clear, two DWORDs) reads the configuration that picks one of
// several maps, a map descriptor (bit 1 set) lists its regions, one DWORD each: erase types
// in bits 3:0, the size in 256-byte units less one in bits 31:8.
void SfdpTable::parseSectorMap(const std::vector<uint32_t> &dwords)
{
    unsigned commands = 0, maps = 0;
    std::vector<Region> regions;
    for (std::size_t i = 0; i < dwords.size();) {
        const uint32_t descriptor = dwords[i];
        if (!(descriptor & 0x2)) {
            ++commands;
            i += 2;
        } else {
            ++maps;
            const uint32_t count = bits(descriptor, 23, 16) + 1;
            uint64_t start = 0;
            for (uint32_t r = 1; r <= count && i + r < dwords.size(); ++r) {
                const uint64_t size = (uint64_t(bits(dwords[i + r], 31, 8)) + 1) * 256;
                regions.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(size),
                                   static_cast<uint8_t>(dwords[i + r] & 0xF)});
                start += size;
            }
            i += 1 + count;
        }
        if (descriptor & 0x1)
            break;
    }
    if (commands > 0 || maps != 1) {
        changesProblem_ = "its sector map has " + std::to_string(maps) + " layouts, picked by reading the chip's "
                          "configuration, which Kavlet does not do";
        return;
    }
    uint64_t covered = 0;
    for (const Region &region : regions) {
        covered += region.size;
        if (region.eraseTypes == 0) {
            changesProblem_ = "its sector map gives a region with no erase type";
            return;
        }
    }
    if (covered != size_) {
        changesProblem_ = "its sector map covers " + sizeText(covered) + " of a " + sizeText(size_) + " chip";
        return;
    }
    sectorMap_ = regions;
}

// An opcode that erases blocks of two sizes can only be sent where the sector map says which
// one it erases; anywhere else the chip may erase more than was planned.
void SfdpTable::checkEraseOpcodes()
{
    for (const EraseType &a : eraseTypes_) {
        for (const EraseType &b : eraseTypes_) {
            if (a.number >= b.number || a.opcode != b.opcode || a.size == b.size)
                continue;
            const bool mapped = !sectorMap_.empty()
                                && std::none_of(sectorMap_.begin(), sectorMap_.end(), [&](const Region &region) {
                                       return (region.eraseTypes >> (a.number - 1) & 1) && (region.eraseTypes >> (b.number - 1) & 1);
                                   });
            if (mapped || !changesProblem_.empty())
                continue;
            char opcode[8];
            std::snprintf(opcode, sizeof opcode, "%02Xh", a.opcode);
            changesProblem_ = std::string("its erase types give ") + opcode + " for both " + sizeText(a.size) + " and "
                              + sizeText(b.size) + (sectorMap_.empty() ? " and no sector map says which it erases where"
                                                                        : " in one region of its sector map");
        }
    }
}

// The erase types every region takes; all of them on a uniform chip.
uint8_t SfdpTable::everywhereErases() const
{
    uint8_t types = 0xF;
    for (const Region &region : sectorMap_)
        types &= region.eraseTypes;
    return types;
}

void SfdpTable::parseTimes(const std::vector<uint32_t> &dwords)
{
    const uint32_t eraseDword = dwords[9];
    const uint32_t eraseFactor = 2 * (bits(eraseDword, 3, 0) + 1);
    for (EraseType &erase : eraseTypes_) {
        const unsigned low = 4 + 7 * (erase.number - 1);
        erase.typicalTime = eraseTime(bits(eraseDword, low + 6, low));
        erase.maxTime = erase.typicalTime * eraseFactor;
    }
    const uint32_t program = dwords[10];
    const uint32_t programFactor = 2 * (bits(program, 3, 0) + 1);
    pageSize_ = 1u << bits(program, 7, 4);
    if (pageSize_ > size_)
        throw badTable("it gives a page of " + sizeText(pageSize_));
    pageTypicalTime_ = std::chrono::microseconds((bits(program, 12, 8) + 1) * (bits(program, 13, 13) ? 64 : 8));
    pageMaxTime_ = pageTypicalTime_ * programFactor;
    static constexpr int kChipUnits[] = {16, 256, 4000, 64000};
    chipEraseTypicalTime_ = std::chrono::milliseconds((bits(program, 28, 24) + 1) * kChipUnits[bits(program, 30, 29)]);
    chipEraseMaxTime_ = chipEraseTypicalTime_ * programFactor;
}

SpiFlashType SfdpTable::type(const std::string &name, const std::array<uint8_t, 3> &jedecId) const
{
    // Without JESD216A times: deadlines that cover the slowest parts of their size in the chip table.
    using std::chrono::milliseconds;
    SpiFlashType type;
    type.name = name;
    type.jedecId = jedecId;
    type.size = size_;
    type.pageSize = pageSize_;
    type.pageTypicalTime = hasTimes() ? pageTypicalTime_ : std::chrono::microseconds(700);
    type.pageMaxTime = hasTimes() ? pageMaxTime_ : std::chrono::microseconds(5000);
    const uint32_t blocks64k = std::max<uint32_t>(1, size_ / 65536);
    type.chipEraseTypicalTime = hasTimes() ? chipEraseTypicalTime_ : milliseconds(200 * blocks64k);
    type.chipEraseMaxTime = hasTimes() ? chipEraseMaxTime_ : milliseconds(3000 * blocks64k);
    if (erratum_ && erratum_->noChipErase)
        type.chipEraseTypicalTime = type.chipEraseMaxTime = milliseconds(0);
    if (!changesProblem_.empty())
        type.changesRefused = "its SFDP table cannot be trusted for changes: " + changesProblem_;
    const FourByteWay way = fourByteWay();
    applyAddressing(type, way);
    const uint8_t everywhere = everywhereErases();
    type.eraseCommands = eraseCommands(everywhere, way);
    if (type.eraseCommands.empty() && everywhere == 0)
        throw badTable("its sector map leaves no erase type that every region takes");
    if (type.eraseCommands.empty())
        throw badTable("the chip is larger than 16 MB and names no 4-byte address erase command");
    for (const Region &region : sectorMap_)
        type.eraseRegions.push_back({region.start, region.size, eraseCommands(region.eraseTypes, way)});
    return type;
}

// The commands of the erase types in the mask (bit n - 1 for type n), smallest first.
std::vector<SpiEraseCommand> SfdpTable::eraseCommands(uint8_t types, FourByteWay way) const
{
    using std::chrono::milliseconds;
    std::vector<SpiEraseCommand> commands;
    const bool fourKbLimited = erratum_ && erratum_->fourKbInParameterSectorsOnly;
    for (const EraseType &erase : eraseTypes_) {
        const uint8_t opcode = eraseOpcode(erase, way);
        if (!(types >> (erase.number - 1) & 1) || opcode == 0 || (fourKbLimited && erase.size == 4096))
            continue;
        const milliseconds fallback = std::max(milliseconds(400), milliseconds(3000 * uint64_t(erase.size) / 65536));
        commands.push_back({erase.size, opcode, erase.maxTime.count() ? erase.typicalTime : fallback / 8,
                            erase.maxTime.count() ? erase.maxTime : fallback});
    }
    std::sort(commands.begin(), commands.end(),
              [](const SpiEraseCommand &a, const SpiEraseCommand &b) { return a.size < b.size; });
    return commands;
}

// Past 16 MB: the opcodes the 4-byte address instruction table lists; without one, those a known
// part has; else the chip's 4-byte address mode around each command. Nothing is guessed: parts
// differ in which 4-byte opcodes they have (the W25Q256JV has no 5Ch, the MX25L25635E none).
SfdpTable::FourByteWay SfdpTable::fourByteWay() const
{
    if (addressModes_ == AddressModes::FourOnly)
        return FourByteWay::Only;
    if (size_ <= kSixteenMegabytes)
        return FourByteWay::None;
    if (fourByte_.present)
        return FourByteWay::Table;
    if (erratum_ && erratum_->takesFourByteOpcodes)
        return FourByteWay::Opcodes;
    if (erratum_ && erratum_->fourByteOpcodesOnly)
        return FourByteWay::OpcodesBut32k;
    return FourByteWay::Mode;
}

void SfdpTable::applyAddressing(SpiFlashType &type, FourByteWay way) const
{
    if (way == FourByteWay::None)
        return;
    type.addressBytes = 4;
    type.fourByteMode = way == FourByteWay::Mode;
    if (way == FourByteWay::Only || way == FourByteWay::Mode)
        return;
    // 4-byte address instruction table, DWORD 1: bit 0 read 0x13, bit 6 program 0x12.
    if (way == FourByteWay::Table && (!(fourByte_.supported & 0x1) || !(fourByte_.supported & 0x40)))
        throw badTable("the chip is larger than 16 MB and has no 4-byte address read or page program command");
    type.readOpcode = 0x13;
    type.programOpcode = 0x12;
}

// The opcode that erases that type at the chip's address width; zero when it has none.
uint8_t SfdpTable::eraseOpcode(const EraseType &erase, FourByteWay way) const
{
    switch (way) {
    case FourByteWay::Table:
        // DWORD 1 bits 9-12: erase types 1-4, their opcodes in DWORD 2.
        return (fourByte_.supported & (1u << (8 + erase.number))) ? fourByte_.eraseOpcodes[erase.number - 1] : 0;
    case FourByteWay::Opcodes:
    case FourByteWay::OpcodesBut32k:
        if (erase.opcode == 0x20)
            return 0x21;
        if (erase.opcode == 0xD8)
            return 0xDC;
        return erase.opcode == 0x52 && way == FourByteWay::Opcodes ? 0x5C : 0;
    default:
        return erase.opcode;
    }
}

std::string SfdpTable::describe() const
{
    std::string text = "SFDP (JESD216 table " + std::to_string(bfptMajor_) + "." + std::to_string(bfptMinor_) + "): "
                       + sizeText(size_) + ", page " + sizeText(pageSize_) + ", erase";
    const char *separator = " ";
    for (const EraseType &erase : eraseTypes_) {
        char opcode[8];
        std::snprintf(opcode, sizeof opcode, "%02Xh", erase.opcode);
        text += separator + sizeText(erase.size) + " (" + opcode + ")";
        separator = ", ";
    }
    text += addressModes_ == AddressModes::ThreeOnly ? "; 3-byte addresses"
            : addressModes_ == AddressModes::FourOnly ? "; 4-byte addresses" : "; 3- or 4-byte addresses";
    if (!sectorMap_.empty())
        text += "; a sector map of " + std::to_string(sectorMap_.size()) + " regions";
    if (erratum_)
        text += std::string("; mended as the ") + erratum_->parts + " (" + erratum_->source + ")";
    if (!changesProblem_.empty())
        text += "; not trusted for changes: " + changesProblem_;
    return text;
}
