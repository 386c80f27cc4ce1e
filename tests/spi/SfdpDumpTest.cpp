#include "SfdpDumps.h"
#include "SfdpTable.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiFlashCandidates.h"

#include <gtest/gtest.h>

#include <algorithm>


// SFDP tables as others read them from real chips (each file names where it comes from), and
// what the datasheet of each part says the parser should make of it.

namespace {

struct Erase {
    uint32_t kilobytes;
    uint8_t opcode;
};

struct Chip {
    const char *dump;
    std::array<uint8_t, 3> jedecId;
    uint32_t megabytes;
    uint8_t addressBytes;
    bool fourByteMode;
    uint8_t readOpcode;
    std::vector<Erase> erases;
    bool chipErase;
};

class SfdpDump : public testing::TestWithParam<Chip> {};

} // namespace

TEST_P(SfdpDump, IsDrivenAsItsDatasheetSays)
{
    const Chip &chip = GetParam();
    const SfdpTable table = SfdpTable::parse(sfdpDump(chip.dump), chip.jedecId);
    const SpiFlashType type = table.type(chip.dump, chip.jedecId);
    EXPECT_EQ(type.size, chip.megabytes * 1024 * 1024);
    EXPECT_EQ(type.addressBytes, chip.addressBytes);
    EXPECT_EQ(type.fourByteMode, chip.fourByteMode);
    EXPECT_EQ(type.readOpcode, chip.readOpcode);
    ASSERT_EQ(type.eraseCommands.size(), chip.erases.size()) << table.describe();
    for (std::size_t i = 0; i < chip.erases.size(); ++i) {
        EXPECT_EQ(type.eraseCommands[i].size, chip.erases[i].kilobytes * 1024) << i;
        EXPECT_EQ(type.eraseCommands[i].opcode, chip.erases[i].opcode) << i;
    }
    EXPECT_EQ(type.chipEraseMaxTime.count() > 0, chip.chipErase);
    EXPECT_EQ(type.changesRefused, "");
}

// An entry with its own geometry drives the part without its table: the two, each from the
// datasheet, must agree on how it is reached past 16 MB and on what each erase opcode erases.
TEST_P(SfdpDump, AgreesWithTheChipTablesEntry)
{
    const Chip &chip = GetParam();
    const SpiFlashType type = SfdpTable::parse(sfdpDump(chip.dump), chip.jedecId).type(chip.dump, chip.jedecId);
    const SpiFlashCandidates candidates(chip.jedecId, true);
    for (const SpiFlashType *entry : candidates.parts()) {
        if (entry->size == 0)
            continue; // the chip table leaves this part to its SFDP table: nothing to disagree
        SCOPED_TRACE(entry->name);
        EXPECT_EQ(entry->size, type.size);
        EXPECT_EQ(entry->addressBytes, type.addressBytes);
        EXPECT_EQ(entry->fourByteMode, type.fourByteMode);
        EXPECT_EQ(entry->readOpcode, type.readOpcode);
        EXPECT_EQ(entry->programOpcode, type.programOpcode);
        // The entry may leave out an erase some parts of its ID lack, never send one the table lacks.
        for (const SpiEraseCommand &erase : entry->eraseCommands) {
            EXPECT_TRUE(std::any_of(type.eraseCommands.begin(), type.eraseCommands.end(), [&](const SpiEraseCommand &e) {
                return e.size == erase.size && e.opcode == erase.opcode;
            })) << erase.size << " bytes, opcode " << int(erase.opcode);
        }
        EXPECT_TRUE(entry->chipEraseMaxTime.count() == 0 || type.chipEraseMaxTime.count() > 0);
    }
}

// The datasheets' instruction tables: which 4-byte address opcodes each part has past 16 MB.
INSTANTIATE_TEST_SUITE_P(
    RealChips, SfdpDump,
    testing::Values(
        // 4 KB sectors everywhere, 8, 32 and 64 KB blocks (all D8h) by region: only 20h is
        // the same erase in every region.
        Chip{"sst26vf064b", {0xBF, 0x26, 0x43}, 8, 3, false, 0x03, {{4, 0x20}}, true},
        // No 4-byte opcodes at all: the 4-byte address mode (EN4B B7h, EX4B E9h).
        Chip{"mx25l25635e", {0xC2, 0x20, 0x19}, 32, 4, true, 0x03, {{4, 0x20}, {32, 0x52}, {64, 0xD8}}, true},
        Chip{"mx25l25635f", {0xC2, 0x20, 0x19}, 32, 4, true, 0x03, {{4, 0x20}, {32, 0x52}, {64, 0xD8}}, true},
        // Its table lists 13h, 12h, 21h, 5Ch and DCh.
        Chip{"mx66l1g45g", {0xC2, 0x20, 0x1B}, 128, 4, false, 0x13, {{4, 0x21}, {32, 0x5C}, {64, 0xDC}}, true},
        Chip{"n25q256a", {0x20, 0xBA, 0x19}, 32, 4, true, 0x03, {{4, 0x20}, {64, 0xD8}}, true},
        // Uniform 128 KB sectors (D8h, DCh).
        Chip{"mt35xu01g", {0x2C, 0x5B, 0x1B}, 128, 4, false, 0x13, {{4, 0x21}, {32, 0x5C}, {128, 0xDC}}, true},
        // A table without 4-byte opcodes; the part has no 5Ch, so 52h only in the address mode.
        Chip{"w25q256fv", {0xEF, 0x40, 0x19}, 32, 4, true, 0x03, {{4, 0x20}, {32, 0x52}, {64, 0xD8}}, true},
        Chip{"w25q512jv", {0xEF, 0x40, 0x20}, 64, 4, false, 0x13, {{4, 0x21}, {64, 0xDC}}, true},
        Chip{"w25q01jvq", {0xEF, 0x40, 0x21}, 128, 4, false, 0x13, {{4, 0x21}, {64, 0xDC}}, true},
        // Its table says 3-byte addresses only; the part takes the 4-byte opcodes.
        Chip{"is25wp256", {0x9D, 0x70, 0x19}, 32, 4, false, 0x13, {{4, 0x21}, {32, 0x5C}, {64, 0xDC}}, true}),
    [](const testing::TestParamInfo<Chip> &info) { return std::string(info.param.dump); });

TEST(SfdpSectorMap, SplitsTheSst26AsItsDatasheetDoes)
{
    const SfdpTable table = SfdpTable::parse(sfdpDump("sst26vf064b"), {0xBF, 0x26, 0x43});
    // Types: 1 = 4 KB, 2 = 8 KB, 3 = 32 KB, 4 = 64 KB. 8 KB blocks in the outer 32 KB of each
    // end, a 32 KB block next to them, 64 KB blocks between.
    const std::vector<SfdpTable::Region> expected{{0x000000, 0x8000, 0x3}, {0x008000, 0x8000, 0x5},
                                                  {0x010000, 0x7E0000, 0x9}, {0x7F0000, 0x8000, 0x5},
                                                  {0x7F8000, 0x8000, 0x3}};
    ASSERT_EQ(table.sectorMap().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.sectorMap()[i].start, expected[i].start) << i;
        EXPECT_EQ(table.sectorMap()[i].size, expected[i].size) << i;
        EXPECT_EQ(table.sectorMap()[i].eraseTypes, expected[i].eraseTypes) << i;
    }
}

// A table that cannot say what an erase does is kept for reads and refused for changes.
TEST(SfdpSectorMap, AnOpcodeOfTwoSizesWithoutAMapRefusesChanges)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> image;
        const char *why;
    };
    std::vector<uint8_t> noMap = sfdpDump("sst26vf064b");
    noMap[6] = 0; // one parameter header: the sector map is not announced
    std::vector<uint8_t> configured = sfdpDump("sst26vf064b");
    configured[0x100] = 0xFD; // its descriptor now a configuration detection command
    // A uniform 128 KB part whose table lists D8h as both 64 KB and 128 KB.
    std::vector<uint8_t> twice = sfdpDump("mt35xu01g");
    twice[0x50] = 0x10, twice[0x51] = 0xD8;
    const std::vector<Case> cases{{"no map", noMap, "D8h for both 8 KB and 32 KB and no sector map"},
                                  {"configured map", configured, "picked by reading the chip's configuration"},
                                  {"one opcode, two sizes", twice, "D8h for both 128 KB and 64 KB"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SfdpTable table = SfdpTable::parse(c.image);
        EXPECT_NE(table.changesProblem().find(c.why), std::string::npos) << table.changesProblem();
        EXPECT_NE(table.type("x", {}).changesRefused.find(c.why), std::string::npos);
        EXPECT_NE(table.describe().find("not trusted for changes"), std::string::npos);
    }
}

// Stacked dies: no chip erase, the blocks are erased instead.
TEST(SfdpErratum, ATwoDiePartHasNoChipErase)
{
    const SfdpTable table = SfdpTable::parse(sfdpDump("mt35xu01g"), {0x20, 0xBA, 0x21});
    ASSERT_NE(table.erratum(), nullptr);
    EXPECT_EQ(table.type("MT25QL01G", {0x20, 0xBA, 0x21}).chipEraseMaxTime.count(), 0);
}

// The same 3-byte-only table from another maker's part is refused: nothing says it takes more.
TEST(SfdpErratum, AThreeByteOnlyTableIsMendedOnlyForThePartsKnownToNeedIt)
{
    EXPECT_THROW(SfdpTable::parse(sfdpDump("is25wp256"), {0xEF, 0x40, 0x19}), SpiError);
    EXPECT_NO_THROW(SfdpTable::parse(sfdpDump("is25wp256"), {0x9D, 0x60, 0x19}));
}
