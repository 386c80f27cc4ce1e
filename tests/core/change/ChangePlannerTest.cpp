#include "ChangePlanner.h"
#include "EepromChipAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;
using Steps = std::vector<ChangeStep>;
using std::chrono::milliseconds;
using Action = ChangeStep::Action;

constexpr uint32_t kSector = 0x1000;
constexpr uint32_t kHalfBlock = 0x8000;
constexpr uint32_t kBlock = 0x10000;

// A 4 MB NOR flash by the W25Q32JV datasheet's longest times: 3 ms a page, 400 ms a 4 KB
// sector, 1.6 s a 32 KB and 2 s a 64 KB block, 50 s the chip.
MemoryGeometry flash()
{
    MemoryGeometry geometry;
    geometry.size = 0x400000;
    geometry.pageSize = 256;
    geometry.pageTime = milliseconds(3);
    geometry.eraseTypes = {
        {kSector, milliseconds(400)}, {kHalfBlock, milliseconds(1600)}, {kBlock, milliseconds(2000)}};
    geometry.chipEraseTime = milliseconds(50000);
    return geometry;
}

// A 256 KB part laid out as SST26's: 8 KB blocks in the outer 32 KB of each end, a 32 KB block
// next to them, 64 KB blocks between, 4 KB sectors everywhere; 25 ms each, 50 ms the chip.
MemoryGeometry nonUniform()
{
    MemoryGeometry geometry;
    geometry.size = 0x40000;
    geometry.pageSize = 256;
    geometry.pageTime = milliseconds(2);
    geometry.eraseTypes = {{kSector, milliseconds(25)}};
    const auto region = [](uint32_t start, uint32_t size, uint32_t block) {
        return EraseRegion{start, size, {{kSector, milliseconds(25)}, {block, milliseconds(25)}}};
    };
    geometry.regions = {region(0x00000, 0x8000, 0x2000), region(0x08000, 0x8000, kHalfBlock),
                        region(0x10000, 0x20000, kBlock), region(0x30000, 0x8000, kHalfBlock),
                        region(0x38000, 0x8000, 0x2000)};
    geometry.chipEraseTime = milliseconds(50);
    return geometry;
}

MemoryGeometry eeprom()
{
    return EepromChipAccess::geometryOf(EepromTypes::byName("24C256"));
}

// A 93C66 in x16: words that a WRITE replaces, 10 ms each, and ERAL in 10 ms.
MemoryGeometry wordEeprom()
{
    MemoryGeometry geometry;
    geometry.size = 512;
    geometry.pageSize = 2;
    geometry.pageTime = milliseconds(10);
    geometry.chipEraseTime = milliseconds(10);
    return geometry;
}

// The same at 5 V, where it takes WRAL too: every word to one word in 15 ms.
MemoryGeometry wordEepromAtFiveVolts()
{
    MemoryGeometry geometry = wordEeprom();
    geometry.chipFillTime = milliseconds(15);
    return geometry;
}

Bytes randomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>((generator() | 0x01) & 0x7F); // 1 in bit 0, 0 in bit 7
    return bytes;
}

// New random bytes from..to, each needing bit 7 raised.
void scramble(Bytes &target, uint32_t from, uint32_t to, unsigned seed)
{
    const Bytes bytes = randomBytes(to - from, seed);
    for (uint32_t i = 0; i < bytes.size(); ++i)
        target[from + i] = static_cast<uint8_t>(~target[from + i] | bytes[i]);
}

Steps programs(uint32_t from, uint32_t to, uint32_t page = 256)
{
    Steps steps;
    for (uint32_t address = from; address < to; address += page)
        steps.push_back({Action::Program, address, page});
    return steps;
}

Steps erased(uint32_t address, uint32_t size)
{
    Steps steps = {{Action::Erase, address, size}};
    const Steps rest = programs(address, address + size);
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

Steps operator+(Steps first, const Steps &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct PlanCase {
    const char *name;
    MemoryGeometry (*geometry)();
    // From a random chip and a target equal to it: what the case changes.
    std::function<void(Bytes &chip, Bytes &target)> change;
    std::function<Steps()> expected;
    bool chipKnown = true;
};

void PrintTo(const PlanCase &plan, std::ostream *out)
{
    *out << plan.name;
}

class ChangePlannerTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ChangePlannerTest, PlansTheStepsOfTheCase)
{
    const PlanCase &plan = GetParam();
    const MemoryGeometry geometry = plan.geometry();
    Bytes chip = randomBytes(geometry.size, 1);
    Bytes target = chip;
    plan.change(chip, target);
    const Steps steps = ChangePlanner::plan(geometry, plan.chipKnown ? chip : Bytes{}, target);
    const Steps expected = plan.expected();
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_TRUE(steps[i] == expected[i]) << "step " << i << ": " << int(steps[i].action) << " at "
                                             << std::hex << steps[i].address << " of " << steps[i].size;
    }
}

const auto nothing = [](Bytes &, Bytes &) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePlannerTest,
    ::testing::Values(
        PlanCase{"TheTargetAlready", flash, nothing, [] { return Steps{}; }},
        // A 0 that must become 1: its sector is erased and every page of it that is not blank
        // programmed again.
        PlanCase{"OneByte", flash, [](Bytes &, Bytes &target) { target[0x12345] = 0xFF; },
                 [] { return erased(0x12000, kSector); }},
        PlanCase{"OneByteOnlyClearingBits", flash, [](Bytes &, Bytes &target) { target[0x12345] &= 0xFE; },
                 [] { return programs(0x12300, 0x12400); }},
        PlanCase{"OnePage", flash, [](Bytes &, Bytes &target) { scramble(target, 0x12300, 0x12400, 2); },
                 [] { return erased(0x12000, kSector); }},
        // Blank pages are not programmed after the erase.
        PlanCase{"OnePageOfABlankSector", flash,
                 [](Bytes &chip, Bytes &target) {
                     std::fill(&chip[0x12000], &chip[0x13000], 0xFF);
                     std::fill(&target[0x12000], &target[0x13000], 0xFF);
                     target[0x12345] = 0;
                     chip[0x12800] = 0x7F;
                 },
                 [] { return Steps{{Action::Erase, 0x12000, kSector}} + programs(0x12300, 0x12400); }},
        // After the erase a page is blank but for its last byte, another but for its first: both
        // are programmed, or the byte is lost.
        PlanCase{"PagesBlankButForOneEndByte", flash,
                 [](Bytes &, Bytes &target) {
                     std::fill(&target[0x12000], &target[0x13000], 0xFF);
                     target[0x123FF] = 0x00;
                     target[0x12800] = 0x5A;
                 },
                 [] {
                     return Steps{{Action::Erase, 0x12000, kSector}} + programs(0x12300, 0x12400)
                            + programs(0x12800, 0x12900);
                 }},
        PlanCase{"AWholeBlock", flash, [](Bytes &, Bytes &target) { scramble(target, 0x20000, 0x30000, 3); },
                 [] { return erased(0x20000, kBlock); }},
        // 64 KB would have to program the other half again: 32 KB is shorter.
        PlanCase{"HalfABlock", flash, [](Bytes &, Bytes &target) { scramble(target, 0x28000, 0x30000, 4); },
                 [] { return erased(0x28000, kHalfBlock); }},
        PlanCase{"OnlyClearingBits", flash,
                 [](Bytes &, Bytes &target) {
                     for (uint8_t &byte : target)
                         byte = 0;
                 },
                 [] { return programs(0, 0x400000); }},
        // Erase and fill FF: block erases where few blocks hold data, the chip erase where
        // the blocks would take longer.
        PlanCase{"AllFFOnAWrittenChip", flash,
                 [](Bytes &, Bytes &target) { std::fill(target.begin(), target.end(), 0xFF); },
                 [] { return Steps{{Action::EraseChip, 0, 0x400000}}; }},
        PlanCase{"AllFFOnAChipWithTwoWrittenSectors", flash,
                 [](Bytes &chip, Bytes &target) {
                     std::fill(target.begin(), target.end(), 0xFF);
                     const Bytes old = chip;
                     std::fill(chip.begin(), chip.end(), 0xFF);
                     std::copy(&old[0x5000], &old[0x6000], &chip[0x5000]);
                     chip[0x3FFFFF] = 0xFE;
                 },
                 [] { return Steps{{Action::Erase, 0x5000, kSector}, {Action::Erase, 0x3FF000, kSector}}; }},
        PlanCase{"AllFFOnABlankChip", flash,
                 [](Bytes &chip, Bytes &target) {
                     std::fill(chip.begin(), chip.end(), 0xFF);
                     std::fill(target.begin(), target.end(), 0xFF);
                 },
                 [] { return Steps{}; }},
        // 24 blocks of 64 KB take 48 s, less than the chip's 50; 26 take longer.
        PlanCase{"AllFFOn24WrittenBlocks", flash,
                 [](Bytes &chip, Bytes &target) {
                     std::fill(target.begin(), target.end(), 0xFF);
                     std::fill(chip.begin() + 24 * kBlock, chip.end(), 0xFF);
                 },
                 [] {
                     Steps steps;
                     for (uint32_t block = 0; block < 24; ++block)
                         steps.push_back({Action::Erase, block * kBlock, kBlock});
                     return steps;
                 }},
        PlanCase{"AllFFOn26WrittenBlocks", flash,
                 [](Bytes &chip, Bytes &target) {
                     std::fill(target.begin(), target.end(), 0xFF);
                     std::fill(chip.begin() + 26 * kBlock, chip.end(), 0xFF);
                 },
                 [] { return Steps{{Action::EraseChip, 0, 0x400000}}; }},
        // Per block the shortest: seven sectors of one block take longer than the block and
        // its pages, two of another do not, a whole half is one 32 KB erase, and a page
        // that only loses bits is programmed alone.
        PlanCase{"MixedEraseSizes", flash,
                 [](Bytes &, Bytes &target) {
                     for (uint32_t sector = 0; sector < 7; ++sector)
                         target[sector * 2 * kSector] = 0xFF;
                     target[0x11000] = 0xFF;
                     target[0x1F000] = 0xFF;
                     scramble(target, 0x20000, 0x28000, 5);
                     target[0x30100] = 0x00;
                 },
                 [] {
                     return erased(0, kBlock) + erased(0x11000, kSector) + erased(0x1F000, kSector)
                            + erased(0x20000, kHalfBlock) + programs(0x30100, 0x30200);
                 }},
        // Not read first: everything erased (the chip at once is shorter), every page programmed.
        PlanCase{"AFlashNotReadFirst", flash, nothing,
                 [] { return Steps{{Action::EraseChip, 0, 0x400000}} + programs(0, 0x400000); }, false},
        // An EEPROM: the pages that differ, whatever their bits; every page when not read first.
        PlanCase{"AnEeprom", eeprom,
                 [](Bytes &, Bytes &target) {
                     target[0] = 0xFF;
                     target[0x1000] &= 0xFE;
                     scramble(target, 0x7FC0, 0x8000, 6);
                 },
                 [] { return programs(0, 64, 64) + programs(0x1000, 0x1040, 64) + programs(0x7FC0, 0x8000, 64); }},
        PlanCase{"AnEepromNotReadFirst", eeprom, nothing, [] { return programs(0, 0x8000, 64); }, false},
        // An EEPROM with a chip erase: it erases when that is shorter than the words, and never
        // to write words it would have to write anyway.
        PlanCase{"AWordEepromErasedWhole", wordEeprom,
                 [](Bytes &, Bytes &target) { std::fill(target.begin(), target.end(), 0xFF); },
                 [] { return Steps{{Action::EraseChip, 0, 512}}; }},
        PlanCase{"AWordEepromWithOneWordToErase", wordEeprom, [](Bytes &, Bytes &target) { target[0x101] = 0xFF; },
                 [] { return programs(0x100, 0x102, 2); }},
        PlanCase{"AWordEepromFilled", wordEeprom,
                 [](Bytes &, Bytes &target) { std::fill(target.begin(), target.end(), 0x12); },
                 [] { return programs(0, 512, 2); }},
        // With a fill command: a target that repeats one word is one command, unless the chip
        // holds all but a word of it already.
        PlanCase{"AWordEepromFilledInOneCommand", wordEepromAtFiveVolts,
                 [](Bytes &, Bytes &target) {
                     for (size_t i = 0; i < target.size(); ++i)
                         target[i] = i % 2 ? 0x34 : 0x12;
                 },
                 [] { return Steps{{Action::FillChip, 0, 512}}; }},
        PlanCase{"AWordEepromAWordShortOfItsFill", wordEepromAtFiveVolts,
                 [](Bytes &chip, Bytes &target) {
                     std::fill(target.begin(), target.end(), 0x12);
                     chip = target;
                     chip[0x41] = 0x13;
                 },
                 [] { return programs(0x40, 0x42, 2); }},
        PlanCase{"AWordEepromNotQuiteOneWordEverywhere", wordEepromAtFiveVolts,
                 [](Bytes &, Bytes &target) {
                     std::fill(target.begin(), target.end(), 0x12);
                     target[0x1FF] = 0x00;
                 },
                 [] { return programs(0, 512, 2); }},
        PlanCase{"AWordEepromErasedWholeAtFiveVolts", wordEepromAtFiveVolts,
                 [](Bytes &, Bytes &target) { std::fill(target.begin(), target.end(), 0xFF); },
                 [] { return Steps{{Action::EraseChip, 0, 512}}; }},
        PlanCase{"AnSdaChipTakesBytes", [] { return EepromChipAccess::geometryOf(EepromTypes::byName("SDA3526")); },
                 [](Bytes &, Bytes &target) {
                     target[7] ^= 1;
                     target[8] ^= 1;
                 },
                 [] { return programs(7, 9, 1); }},
        // Each region erased with its own blocks: an 8 KB parameter block, not two sectors
        // nor the 64 KB a uniform part would erase there.
        PlanCase{"NonUniformParameterBlock", nonUniform,
                 [](Bytes &, Bytes &target) { scramble(target, 0x2000, 0x4000, 5); },
                 [] { return erased(0x2000, 0x2000); }},
        PlanCase{"NonUniformMiddleBlock", nonUniform,
                 [](Bytes &, Bytes &target) { scramble(target, 0x20000, 0x30000, 6); },
                 [] { return erased(0x20000, kBlock); }},
        // Across a region's edge: the 32 KB block below it, the 8 KB blocks above.
        PlanCase{"NonUniformAcrossAnEdge", nonUniform,
                 [](Bytes &, Bytes &target) { scramble(target, 0x30000, 0x3C000, 7); },
                 [] { return erased(0x30000, kHalfBlock) + erased(0x38000, 0x2000) + erased(0x3A000, 0x2000); }}),
    [](const ::testing::TestParamInfo<PlanCase> &info) { return std::string(info.param.name); });

// Whatever the chip and the target, the steps take a NOR flash there: programming only clears
// bits, an erase sets a block to FF. No block is erased that held its target.
TEST(ChangePlannerTest, EveryPlanReachesItsTarget)
{
    MemoryGeometry geometry = flash();
    geometry.size = 0x40000;
    geometry.chipEraseTime = milliseconds(3000);
    std::mt19937 generator(9);
    for (int round = 0; round < 20; ++round) {
        Bytes chip = randomBytes(geometry.size, round);
        Bytes target = chip;
        for (uint32_t sector = 0; sector < geometry.size; sector += kSector) {
            switch (generator() % 5) {
            case 0: scramble(target, sector, sector + kSector, round * 100 + sector); break;
            case 1: target[sector + generator() % kSector] &= 0x80; break;
            case 2: std::fill(&target[sector], &target[sector] + kSector, 0xFF); break;
            default: break;
            }
        }
        Bytes now = chip;
        for (const ChangeStep &step : ChangePlanner::plan(geometry, chip, target)) {
            if (step.erases()) {
                EXPECT_FALSE(std::equal(&chip[step.address], &chip[0] + step.end(), &target[step.address]));
                std::fill(&now[step.address], &now[0] + step.end(), 0xFF);
            } else {
                for (uint32_t address = step.address; address < step.end(); ++address)
                    now[address] &= target[address];
            }
        }
        ASSERT_EQ(now, target) << "round " << round;
    }
}

// On a non-uniform part every erase is one of its region's blocks, inside that region, and the
// plan still reaches the target.
TEST(ChangePlannerTest, NoEraseLeavesItsRegion)
{
    const MemoryGeometry geometry = nonUniform();
    std::mt19937 generator(11);
    for (int round = 0; round < 10; ++round) {
        Bytes chip = randomBytes(geometry.size, round);
        Bytes target = chip;
        for (uint32_t sector = 0; sector < geometry.size; sector += kSector) {
            if (generator() % 3 == 0)
                scramble(target, sector, sector + kSector, round * 100 + sector);
        }
        Bytes now = chip;
        for (const ChangeStep &step : ChangePlanner::plan(geometry, chip, target)) {
            if (step.action == Action::Erase) {
                const auto region = std::find_if(geometry.regions.begin(), geometry.regions.end(), [&](const EraseRegion &r) {
                    return step.address >= r.start && step.address < r.start + r.size;
                });
                ASSERT_NE(region, geometry.regions.end());
                EXPECT_LE(step.end(), region->start + region->size) << std::hex << step.address;
                EXPECT_TRUE(std::any_of(region->eraseTypes.begin(), region->eraseTypes.end(),
                                        [&](const EraseType &type) { return type.size == step.size; }))
                    << std::hex << step.address << " " << step.size;
            }
            if (step.erases())
                std::fill(&now[step.address], &now[0] + step.end(), 0xFF);
            else
                for (uint32_t address = step.address; address < step.end(); ++address)
                    now[address] &= target[address];
        }
        ASSERT_EQ(now, target) << "round " << round;
    }
}

TEST(ChangePlannerTest, CountsPagesAndPrograms)
{
    EXPECT_EQ(ChangePlanner::pages(flash()), 16384u);
    EXPECT_EQ(ChangePlanner::pages(eeprom()), 512u);
    EXPECT_EQ(ChangePlanner::programs(erased(0, kSector)), 16u);
}

} // namespace
