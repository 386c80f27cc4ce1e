#include "SfdpImage.h"
#include "SfdpTable.h"
#include "SpiError.h"

#include <gtest/gtest.h>

#include <chrono>

using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

std::vector<uint32_t> with(std::vector<uint32_t> dwords, std::size_t number, uint32_t value)
{
    dwords.at(number - 1) = value;
    return dwords;
}

} // namespace

TEST(SfdpTable, ReadsABasicTable)
{
    const SfdpTable table = SfdpTable::parse(sfdpImage(basicTable32Mbit()));
    EXPECT_EQ(table.bfptMajor(), 1);
    EXPECT_EQ(table.bfptMinor(), 6);
    EXPECT_EQ(table.size(), 4u * 1024 * 1024);
    EXPECT_EQ(table.pageSize(), 256u);
    EXPECT_EQ(table.addressModes(), SfdpTable::AddressModes::ThreeOnly);
    ASSERT_EQ(table.eraseTypes().size(), 3u);
    EXPECT_EQ(table.eraseTypes()[0].size, 4096u);
    EXPECT_EQ(table.eraseTypes()[0].opcode, 0x20);
    EXPECT_EQ(table.eraseTypes()[0].typicalTime, milliseconds(48));
    EXPECT_EQ(table.eraseTypes()[0].maxTime, milliseconds(480));
    EXPECT_EQ(table.eraseTypes()[1].size, 32768u);
    EXPECT_EQ(table.eraseTypes()[1].opcode, 0x52);
    EXPECT_EQ(table.eraseTypes()[1].maxTime, milliseconds(1280));
    EXPECT_EQ(table.eraseTypes()[2].size, 65536u);
    EXPECT_EQ(table.eraseTypes()[2].opcode, 0xD8);
    EXPECT_EQ(table.eraseTypes()[2].typicalTime, milliseconds(160));
    EXPECT_EQ(table.pageTypicalTime(), microseconds(448));
    EXPECT_EQ(table.pageMaxTime(), microseconds(3584));
    EXPECT_EQ(table.chipEraseTypicalTime(), milliseconds(12000));
    EXPECT_EQ(table.chipEraseMaxTime(), milliseconds(96000));

    const SpiFlashType type = table.type("spi-flash", {0xEF, 0x40, 0x16});
    EXPECT_EQ(type.addressBytes, 3);
    EXPECT_EQ(type.readOpcode, 0x03);
    EXPECT_EQ(type.programOpcode, 0x02);
    const MemoryGeometry geometry = type.geometry();
    EXPECT_EQ(geometry.size, 4u * 1024 * 1024);
    ASSERT_EQ(geometry.eraseTypes.size(), 3u);
    EXPECT_EQ(geometry.eraseTypes[2].maxTime, milliseconds(1600));
    EXPECT_EQ(geometry.pageTime, microseconds(3584));
    EXPECT_EQ(geometry.chipEraseTime, milliseconds(96000));
    EXPECT_NE(table.describe().find("4 MB, page 256 bytes, erase 4 KB (20h), 32 KB (52h), 64 KB (D8h)"),
              std::string::npos)
        << table.describe();
}

// Four erase types out of size order, 32 MB with 3- or 4-byte addresses: the 4-byte opcodes.
TEST(SfdpTable, FourEraseTypesAbove16MB)
{
    std::vector<uint32_t> basic = basicTable32Mbit();
    basic[0] = (basic[0] & ~(3u << 17)) | 1u << 17; // 3 or 4 address bytes
    basic[1] = 0x0FFFFFFF;                          // 256 Mbit
    basic[7] = 0x200CD810;                          // type 1: 64 KB D8h, type 2: 4 KB 20h
    basic[8] = 0xD912520F;                          // type 3: 32 KB 52h, type 4: 256 KB D9h
    basic[9] = 0x00A53A24 | 0x29u << 25;

    const SfdpTable plain = SfdpTable::parse(sfdpImage(basic));
    ASSERT_EQ(plain.eraseTypes().size(), 4u);
    EXPECT_EQ(plain.eraseTypes()[3].size, 256u * 1024);
    EXPECT_EQ(plain.eraseTypes()[3].typicalTime, milliseconds(160));
    // Without a 4-byte table no 4-byte opcode is guessed: the chip's own opcodes, in its 4-byte
    // address mode.
    const SpiFlashType moded = plain.type("spi-flash", {0xEF, 0x40, 0x19});
    EXPECT_EQ(moded.addressBytes, 4);
    EXPECT_TRUE(moded.fourByteMode);
    EXPECT_EQ(moded.readOpcode, 0x03);
    EXPECT_EQ(moded.programOpcode, 0x02);
    ASSERT_EQ(moded.eraseCommands.size(), 4u);
    EXPECT_EQ(moded.eraseCommands[0].size, 4096u);
    EXPECT_EQ(moded.eraseCommands[0].opcode, 0x20);
    EXPECT_EQ(moded.eraseCommands[1].opcode, 0x52);
    EXPECT_EQ(moded.eraseCommands[2].opcode, 0xD8);
    EXPECT_EQ(moded.eraseCommands[3].opcode, 0xD9);

    // A 4-byte address instruction table: read, program, erase types 1 and 4 only.
    const SfdpTable listed = SfdpTable::parse(sfdpImage(basic, {0x00001241, 0xDAFFFFDC}));
    EXPECT_TRUE(listed.hasFourByteTable());
    const SpiFlashType type = listed.type("spi-flash", {0xEF, 0x40, 0x19});
    EXPECT_FALSE(type.fourByteMode);
    ASSERT_EQ(type.eraseCommands.size(), 2u);
    EXPECT_EQ(type.eraseCommands[0].size, 65536u);
    EXPECT_EQ(type.eraseCommands[0].opcode, 0xDC);
    EXPECT_EQ(type.eraseCommands[1].size, 256u * 1024);
    EXPECT_EQ(type.eraseCommands[1].opcode, 0xDA);

    EXPECT_THROW(SfdpTable::parse(sfdpImage(basic, {0x00001200, 0xFFFFFFDC})).type("x", {}), SpiError);
}

// The S25FL-S: past 16 MB only by its 4-byte opcodes (B7h is no address mode there), and no
// 4 KB erase, which reaches only its parameter sectors; another maker's part with the same
// table keeps both erases, in its address mode.
TEST(SfdpTable, TheS25flSHasNo4KbEraseAndNoAddressMode)
{
    std::vector<uint32_t> basic = basicTable32Mbit();
    basic[0] = (basic[0] & ~(3u << 17)) | 1u << 17; // 3 or 4 address bytes
    basic[1] = 0x0FFFFFFF;                          // 256 Mbit
    basic[7] = 0xD810200C;                          // type 1: 4 KB 20h, type 2: 64 KB D8h
    basic[8] = 0;
    const std::vector<uint8_t> image = sfdpImage(basic);
    const SpiFlashType spansion = SfdpTable::parse(image, {0x01, 0x02, 0x19}).type("S25FL256S", {0x01, 0x02, 0x19});
    EXPECT_FALSE(spansion.fourByteMode);
    EXPECT_EQ(spansion.readOpcode, 0x13);
    ASSERT_EQ(spansion.eraseCommands.size(), 1u);
    EXPECT_EQ(spansion.eraseCommands[0].size, 65536u);
    EXPECT_EQ(spansion.eraseCommands[0].opcode, 0xDC);
    const SpiFlashType other = SfdpTable::parse(image, {0xEF, 0x40, 0x19}).type("x", {0xEF, 0x40, 0x19});
    EXPECT_TRUE(other.fourByteMode);
    EXPECT_EQ(other.eraseCommands.size(), 2u);
}

// Exactly 16 MB: 3 bytes reach all of it, so a part that takes 3-byte addresses only needs no
// bank register, and one that takes 3 or 4 keeps the classic opcodes, a 4-byte address
// instruction table or not.
TEST(SfdpTable, SixteenMegabytesKeepThreeByteAddresses)
{
    using Modes = SfdpTable::AddressModes;
    const std::vector<uint32_t> listed{0x00000E41, 0xFFDC5C21};
    for (const auto &[modes, fourByte] : {std::pair{Modes::ThreeOnly, std::vector<uint32_t>{}},
                                          std::pair{Modes::ThreeOrFour, std::vector<uint32_t>{}},
                                          std::pair{Modes::ThreeOrFour, listed}}) {
        std::vector<uint32_t> basic = with(basicTable32Mbit(), 2, 0x07FFFFFF); // 128 Mbit
        if (modes == Modes::ThreeOrFour)
            basic[0] = (basic[0] & ~(3u << 17)) | 1u << 17;
        const SfdpTable table = SfdpTable::parse(sfdpImage(basic, fourByte));
        ASSERT_EQ(table.size(), 16u * 1024 * 1024);
        EXPECT_EQ(table.addressModes(), modes);
        const SpiFlashType type = table.type("spi-flash", {0xEF, 0x40, 0x18});
        EXPECT_EQ(type.addressBytes, 3);
        EXPECT_EQ(type.readOpcode, 0x03);
        EXPECT_EQ(type.programOpcode, 0x02);
        ASSERT_EQ(type.eraseCommands.size(), 3u);
        EXPECT_EQ(type.eraseCommands[0].opcode, 0x20);
        EXPECT_EQ(type.eraseCommands[1].opcode, 0x52);
        EXPECT_EQ(type.eraseCommands[2].opcode, 0xD8);
    }
}

TEST(SfdpTable, DensityAbove2Gbit)
{
    std::vector<uint32_t> basic = with(basicTable32Mbit(), 2, 0x80000020); // 2^32 bits
    basic[0] |= 1u << 18;                                                   // 4-byte addresses only
    const SfdpTable table = SfdpTable::parse(sfdpImage(basic));
    EXPECT_EQ(table.size(), 512u * 1024 * 1024);
    const SpiFlashType type = table.type("spi-flash", {});
    EXPECT_EQ(type.addressBytes, 4);
    EXPECT_EQ(type.readOpcode, 0x03);
}

// JESD216 (1.0) has nine DWORDs: no page size, no times. The page comes from DWORD 1's write
// granularity, the deadlines from the generous defaults.
TEST(SfdpTable, FirstRevisionWithoutTimes)
{
    std::vector<uint32_t> basic = basicTable32Mbit();
    basic.resize(9);
    const SfdpTable table = SfdpTable::parse(sfdpImage(basic, {}, 0));
    EXPECT_FALSE(table.hasTimes());
    EXPECT_EQ(table.pageSize(), 256u);
    const SpiFlashType type = table.type("spi-flash", {});
    EXPECT_GE(type.pageMaxTime, microseconds(3000));
    ASSERT_EQ(type.eraseCommands.size(), 3u);
    EXPECT_GE(type.eraseCommands[0].maxTime, milliseconds(400));
    EXPECT_GE(type.eraseCommands[2].maxTime, milliseconds(2000));
    EXPECT_GE(type.chipEraseMaxTime, milliseconds(50000));
}

struct BadTable {
    const char *name;
    std::vector<uint8_t> image;
    const char *message;
};

class SfdpBadTable : public testing::TestWithParam<BadTable> {};

TEST_P(SfdpBadTable, IsRefusedWithAReason)
{
    try {
        SfdpTable::parse(GetParam().image);
        FAIL() << "accepted";
    } catch (const SpiError &error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

std::vector<uint8_t> cut(std::size_t length)
{
    std::vector<uint8_t> image = sfdpImage(basicTable32Mbit());
    image.resize(length);
    return image;
}

std::vector<uint8_t> patched(std::size_t at, uint8_t value, std::vector<uint8_t> image = sfdpImage(basicTable32Mbit()))
{
    image.at(at) = value;
    return image;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SfdpBadTable,
    testing::Values(BadTable{"Empty", {}, "it ends at byte 0"},
                    BadTable{"HeaderCut", cut(6), "it ends at byte 6"},
                    BadTable{"ParameterHeaderCut", cut(12), "it ends at byte 12"},
                    BadTable{"BasicTableCut", cut(0x30 + 20), "it ends at byte 68"},
                    BadTable{"NoSignature", std::vector<uint8_t>(64, 0xFF), "has no SFDP table"},
                    BadTable{"MajorRevision", patched(5, 2), "major revision 2"},
                    BadTable{"ManyHeadersAnnounced", patched(6, 0xFF), "it ends at byte"},
                    BadTable{"NoBasicTable", patched(15, 0x12), "no Basic Flash Parameter Table"},
                    BadTable{"BasicTableTooShort", patched(11, 5), "has 5 DWORDs"},
                    BadTable{"PointerFarAway", patched(14, 0xFF), "it ends at byte"},
                    BadTable{"AddressModeReserved", sfdpImage(with(basicTable32Mbit(), 1, 0xFFFF20E5)), "reserved"},
                    BadTable{"DensityExponent", sfdpImage(with(basicTable32Mbit(), 2, 0x80000050)), "density of 2^80"},
                    BadTable{"DensityTiny", sfdpImage(with(basicTable32Mbit(), 2, 0x00000006)), "density of 7 bits"},
                    BadTable{"EraseBlockTooBig", sfdpImage(with(basicTable32Mbit(), 8, 0x520F2028)), "2^40"},
                    BadTable{"NoErase", sfdpImage(with(with(with(basicTable32Mbit(), 1, 0xFFF920E7), 8, 0), 9, 0)),
                             "no erase command"},
                    BadTable{"PageBiggerThanChip",
                             sfdpImage(with(with(with(with(basicTable32Mbit(), 2, 0x0001FFFF), 8, 0x0000200C), 9, 0), 11, 0xC20026F3)),
                             "page of"},
                    BadTable{"ThreeByteAbove16MB", sfdpImage(with(basicTable32Mbit(), 2, 0x0FFFFFFF)), "bank register"}),
    [](const testing::TestParamInfo<BadTable> &info) { return info.param.name; });

// A table that announces long parts is read only as far as the parser needs.
TEST(SfdpTable, ReadsNoMoreThanItUses)
{
    std::vector<uint8_t> image = patched(11, 0xFF);
    image.resize(0x30 + 4 * 255, 0xFF);
    uint32_t largest = 0;
    SfdpTable::read([&](uint32_t address, uint32_t count) {
        largest = std::max(largest, count);
        return std::vector<uint8_t>(image.begin() + address, image.begin() + address + count);
    });
    EXPECT_LE(largest, 64u);
}
