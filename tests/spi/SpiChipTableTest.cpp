#include "SimSpiFlash.h"
#include "SimSpiMaster.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiErrorText.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>
#include <set>

using testing::HasSubstr;

namespace {

bool powerOfTwo(uint32_t value)
{
    return value && !(value & (value - 1));
}

} // namespace

// Typing slips a reader would miss: duplicate IDs or names, erase blocks out of order or not
// dividing the chip, maxima below typicals. One ID names one part of each SFDP presence, but
// for the parts known to share one, listed here: an ID typed wrong joins no group unseen.
TEST(SpiChipTable, EntriesAreConsistent)
{
    const std::set<std::set<std::string>> sharing = {
        {"MX25L1605D", "MX25L1605"}, {"MX25L3205D", "MX25L3205"}, {"MX25L6405D", "MX25L6405"},
        {"EN25P05", "EN25B05"},      {"EN25P10", "EN25B10"},      {"EN25P20", "EN25B20"},
        {"EN25P40", "EN25B40"},      {"EN25P80", "EN25B80"},      {"EN25P16", "EN25B16"},
        {"EN25P32", "EN25B32"},      {"EN25P64", "EN25B64"},      {"S25FL128P-64K", "S25FL128P-256K"},
        {"AT25DF081A", "AT26DF081A"},
    };
    std::map<std::pair<std::array<uint8_t, 3>, bool>, std::set<std::string>> byId;
    std::set<std::string> names;
    for (const SpiFlashType &type : SpiChipTable::flashes()) {
        SCOPED_TRACE(type.name);
        byId[{type.jedecId, type.sfdp}].insert(type.name);
        EXPECT_TRUE(names.insert(type.name).second);
        EXPECT_EQ(SpiChipTable::flashByName(type.name), &type);
        EXPECT_FALSE(SpiChipTable::makerOf(type.jedecId[0]).empty());
        // BP bits, or SST26's Block Protection Register instead.
        EXPECT_TRUE((type.status.protectBits & 0x1C) || type.blockProtectionBytes > 0);
        // Every bit named BP0, BP1 ... protects (BPL, SST's lock bit, does not).
        for (int bit = 0; bit < 8; ++bit) {
            if (type.status.names[bit].empty())
                continue;
            const std::string name = type.status.names[bit];
            if (name.size() == 3 && name.rfind("BP", 0) == 0 && std::isdigit(static_cast<unsigned char>(name[2]))) {
                EXPECT_TRUE(type.status.protectBits & (1 << bit)) << name;
            }
        }
        if (type.size == 0)
            continue;
        EXPECT_TRUE(powerOfTwo(type.size));
        EXPECT_TRUE(powerOfTwo(type.pageSize));
        // A part only read may leave out how it is changed.
        if (!type.changesRefused.empty() && type.eraseCommands.empty())
            continue;
        EXPECT_GE(type.pageMaxTime, type.pageTypicalTime);
        EXPECT_GT(type.pageTypicalTime.count(), 0);
        ASSERT_FALSE(type.eraseCommands.empty());
        for (std::size_t i = 0; i < type.eraseCommands.size(); ++i) {
            const SpiEraseCommand &erase = type.eraseCommands[i];
            EXPECT_TRUE(powerOfTwo(erase.size));
            EXPECT_EQ(type.size % erase.size, 0u);
            EXPECT_GE(erase.maxTime, erase.typicalTime);
            EXPECT_GT(erase.typicalTime.count(), 0);
            if (i > 0) {
                EXPECT_GT(erase.size, type.eraseCommands[i - 1].size);
            }
        }
        EXPECT_GE(type.chipEraseMaxTime, type.chipEraseTypicalTime);
    }
    for (const auto &[key, parts] : byId) {
        if (parts.size() > 1) {
            EXPECT_EQ(sharing.count(parts), 1u) << *parts.begin() << " shares its ID";
        }
    }
    for (const std::set<std::string> &group : sharing) {
        const SpiFlashType *first = SpiChipTable::flashByName(*group.begin());
        ASSERT_NE(first, nullptr) << *group.begin();
        const std::pair<std::array<uint8_t, 3>, bool> key{first->jedecId, first->sfdp};
        EXPECT_EQ(byId[key], group);
    }
    for (const Spi25Type &type : SpiChipTable::eeproms()) {
        SCOPED_TRACE(type.name);
        for (const std::string &name : type.names()) {
            EXPECT_TRUE(names.insert(name).second) << name;
            EXPECT_EQ(SpiChipTable::eepromByName(name), &type) << name;
        }
        EXPECT_FALSE(type.datasheet.empty());
        EXPECT_TRUE(powerOfTwo(type.size));
        EXPECT_TRUE(powerOfTwo(type.pageSize));
        EXPECT_EQ(type.size % type.pageSize, 0u);
        EXPECT_LE(type.pageSize, 512u);
        // Only a 512-byte part with one address byte carries A8 in the instruction.
        EXPECT_EQ(type.a8InInstruction, type.addressBytes == 1 && type.size == 512);
        // BP0 and BP1 in bits 2 and 3, a lock bit only where bit 7 is named.
        EXPECT_EQ(type.status.protectBits, 0x0C);
        EXPECT_EQ(type.status.lockBit != 0, !type.status.names[7].empty());
        // One address byte holds 256 bytes, or 512 with A8 in the instruction.
        EXPECT_LE(type.size, type.addressBytes == 1 ? (type.a8InInstruction ? 512u : 256u) : 1u << (8 * type.addressBytes));
        EXPECT_GT(type.size, type.addressBytes == 1 ? 0u : 1u << (8 * (type.addressBytes - 1)));
        EXPECT_GE(type.writeCycle(), std::chrono::milliseconds(5));
    }
    EXPECT_EQ(SpiChipTable::eepromByName("25aa256"), SpiChipTable::eepromByName("25LC256"));
    EXPECT_EQ(SpiChipTable::flashByName("W25Q99"), nullptr);
}

// Each flash model (its own datasheet figures) against the table entry that names it.
class SpiChipTableModels : public testing::TestWithParam<const char *> {};

TEST_P(SpiChipTableModels, TableEntryMatchesTheChip)
{
    const SimSpiFlashSheet &sheet = SimSpiFlashSheet::byName(GetParam());
    auto chip = std::make_shared<SimSpiFlash>(sheet);
    auto master = std::make_shared<SimSpiMaster>(chip);
    const SpiFlashIdentity identity = SpiFlashIdentity::identify(*master);
    const SpiFlashType &type = identity.type();
    EXPECT_EQ(type.name, sheet.name);
    EXPECT_EQ(type.size, sheet.size);
    EXPECT_EQ(type.pageSize, sheet.pageSize);
    EXPECT_EQ(identity.sfdp().has_value(), sheet.hasSfdp);
    const std::vector<std::string> lines = identity.describe();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("JEDEC ID " + type.jedecIdText() + " (" + SpiChipTable::makerOf(sheet.jedecId[0])
                                    + "): " + sheet.name + ", " + std::to_string(sheet.size / 1024) + " KB"));
    EXPECT_THAT(lines[1], HasSubstr(sheet.hasSfdp ? "SFDP (JESD216" : "no SFDP: the chip has no SFDP table"));
    for (const SpiEraseCommand &erase : type.eraseCommands) {
        const auto match = std::find_if(sheet.erases.begin(), sheet.erases.end(), [&](const SimSpiFlashSheet::Erase &e) {
            return (e.opcode == erase.opcode || (e.fourByteOpcode != 0 && e.fourByteOpcode == erase.opcode))
                   && e.size == erase.size;
        });
        ASSERT_NE(match, sheet.erases.end()) << int(erase.opcode);
        EXPECT_GE(erase.maxTime, match->maxTime);
    }
    EXPECT_GE(type.pageMaxTime, sheet.programMaxTime);

    // The largest erase block, programmed across its pages, read back, on the part as named: an
    // ID several parts share waits for the name.
    SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master, sheet.name).type());
    const uint32_t block = type.eraseCommands.back().size;
    const uint32_t start = sheet.size - block;
    std::vector<uint8_t> data(block);
    for (uint32_t i = 0; i < block; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    chip->memory()[start] = 0x00;
    access.erase(start, block);
    for (uint32_t at = 0; at < block; at += access.writeRun(start + at))
        access.write(start + at, data.data() + at, access.writeRun(start + at));
    std::vector<uint8_t> back(block);
    for (uint32_t at = 0; at < block; at += access.readRun(start + at))
        access.read(start + at, back.data() + at, access.readRun(start + at));
    EXPECT_EQ(back, data);
    if (type.chipEraseMaxTime.count() == 0) {
        EXPECT_EQ(access.geometry().chipEraseTime.count(), 0);
        EXPECT_THAT(messageOf([&] { access.eraseChip(); }), HasSubstr("erase its blocks instead"));
    }
}

INSTANTIATE_TEST_SUITE_P(Flashes, SpiChipTableModels, testing::Values("W25Q32", "M25P20", "W25X40", "MX25L1605D", "W25Q256",
                                                                      "W25Q512"));

// The makers' parts with protection bits above BP2: each of them set alone protects blocks, so
// the chip is refused; --unprotect clears it for the run and puts it back. With every bit set,
// --unprotect clears the BP bits only: the lock bit, Macronix's QE, Winbond's TB and SEC and
// Micron's TB stay.
struct HighBit {
    const char *part;
    std::array<uint8_t, 3> id;
    uint8_t bit;
    const char *name;
    uint8_t unprotectedFC; // what status FCh is while lifted
};

void PrintTo(const HighBit &high, std::ostream *out)
{
    *out << high.part << " " << high.name;
}

class SpiChipTableHighBits : public testing::TestWithParam<HighBit> {};

TEST_P(SpiChipTableHighBits, ProtectAndAreLiftedForTheRun)
{
    const HighBit &high = GetParam();
    SimSpiFlashSheet sheet = SimSpiFlashSheet::byName("W25Q32");
    sheet.name = high.part;
    sheet.jedecId = high.id;
    auto chip = std::make_shared<SimSpiFlash>(sheet);
    auto master = std::make_shared<SimSpiMaster>(chip);
    const SpiFlashType type = SpiFlashIdentity::identify(*master).type();
    ASSERT_EQ(type.name, high.part);
    chip->setStatus(high.bit);
    const uint8_t data[1] = {0x00};
    {
        SpiFlashChipAccess refused(master, type);
        const std::string message = messageOf([&] { refused.write(0, data, 1); });
        EXPECT_THAT(message, HasSubstr("block protection is on"));
        EXPECT_THAT(message, HasSubstr("(" + std::string(high.name) + ")"));
    }
    EXPECT_EQ(chip->memory()[0], 0xFF);
    SpiFlashChipAccess access(master, type, true);
    access.write(0, data, 1);
    EXPECT_EQ(chip->memory()[0], 0x00);
    EXPECT_EQ(chip->status() & high.bit, 0);
    access.restoreProtection();
    EXPECT_EQ(chip->status(), high.bit);

    chip->setStatus(0xFC);
    access.write(1, data, 1);
    EXPECT_EQ(chip->status(), high.unprotectedFC);
    access.restoreProtection();
    EXPECT_EQ(chip->status(), 0xFC);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, SpiChipTableHighBits,
    testing::Values(HighBit{"MX25L3233F", {0xC2, 0x20, 0x16}, 0x20, "BP3", 0xC0},
                    HighBit{"N25Q032", {0x20, 0xBA, 0x16}, 0x40, "BP3", 0xA0},
                    HighBit{"GD25Q32", {0xC8, 0x40, 0x16}, 0x20, "BP3", 0x80},
                    HighBit{"GD25Q32", {0xC8, 0x40, 0x16}, 0x40, "BP4", 0x80},
                    HighBit{"EN25Q32", {0x1C, 0x30, 0x16}, 0x20, "BP3", 0xC0}),
    [](const testing::TestParamInfo<HighBit> &info) {
        return std::string(info.param.part) + info.param.name;
    });

TEST(SpiFlashIdentity, NamedUnknownAndRefusedParts)
{
    // A flash the table does not know, with SFDP: described by its table.
    SimSpiFlashSheet unknown = SimSpiFlashSheet::byName("W25Q32");
    unknown.jedecId = {0x9D, 0x60, 0x16};
    auto chip = std::make_shared<SimSpiFlash>(unknown);
    SimSpiMaster master(chip);
    const SpiFlashIdentity identity = SpiFlashIdentity::identify(master);
    EXPECT_EQ(identity.type().name, "SPI flash 9D 60 16 (ISSI)");
    EXPECT_EQ(identity.type().size, 4u << 20);

    // Without SFDP it is refused unless named; named, it is driven as that part.
    unknown.hasSfdp = false;
    auto bare = std::make_shared<SimSpiFlash>(unknown);
    SimSpiMaster bareMaster(bare);
    const std::string message = messageOf([&] { SpiFlashIdentity::identify(bareMaster); });
    EXPECT_THAT(message, HasSubstr("9D 60 16 (ISSI), a flash the chip table does not know"));
    EXPECT_THAT(message, HasSubstr("no SFDP table"));
    EXPECT_THAT(message, HasSubstr("--device"));
    const SpiFlashIdentity named = SpiFlashIdentity::identify(bareMaster, "w25q32");
    EXPECT_EQ(named.type().name, "W25Q32");
    EXPECT_THAT(named.note(), HasSubstr("driven as a W25Q32 as named"));

    // A known chip named as another part is refused.
    auto w25q32 = std::make_shared<SimSpiFlash>(SimSpiFlashSheet::byName("W25Q32"));
    SimSpiMaster known(w25q32);
    EXPECT_THAT(messageOf([&] { SpiFlashIdentity::identify(known, "W25Q64"); }),
                HasSubstr("EF 40 16 (Winbond), a W25Q32's, not a W25Q64's"));
    EXPECT_THAT(messageOf([&] { SpiFlashIdentity::identify(known, "XYZ"); }), HasSubstr("no SPI flash named XYZ"));
    // By SFDP alone, the table's name and status register stay.
    const SpiFlashIdentity sfdpOnly = SpiFlashIdentity::identify(known, SpiFlashIdentity::kSfdpOnly);
    EXPECT_EQ(sfdpOnly.type().name, "W25Q32");
    EXPECT_EQ(sfdpOnly.type().status.names[6], std::string("SEC"));
    // A part without SFDP that the table sizes is served by the table.
    auto m25p20 = std::make_shared<SimSpiFlash>(SimSpiFlashSheet::byName("M25P20"));
    SimSpiMaster older(m25p20);
    EXPECT_EQ(SpiFlashIdentity::identify(older, SpiFlashIdentity::kSfdpOnly).type().size, 256u << 10);
}

// An SST25VF the models have no sheet of is identified by its ID and driven by AAI, as the
// socket gives it from its table entry.
TEST(SpiFlashIdentity, SstPartsWithoutASheetAreChangedByAai)
{
    SimSpiFlashSheet sst = SimSpiFlashSheet::byName("SST25VF016B");
    sst.jedecId = {0xBF, 0x25, 0x4A};
    sst.size = 4 * 1024 * 1024;
    sst.powerUpStatus = 0;
    auto chip = std::make_shared<SimSpiFlash>(sst);
    auto master = std::make_shared<SimSpiMaster>(chip);
    const SpiFlashType type = SpiFlashIdentity::identify(*master).type();
    EXPECT_EQ(type.name, "SST25VF032B");
    SpiFlashChipAccess access(master, type);
    const uint8_t bytes[3] = {0x01, 0x02, 0x03};
    access.erase(0x3FF000, 4096);
    access.write(0x3FFFFD, bytes, 3);
    EXPECT_EQ(chip->memory()[0x3FFFFF], 0x03);
    EXPECT_EQ(chip->programs(), 2u); // a byte at the odd start, then a word
}

// Parts that share an ID and agree on everything a change uses are driven as the first, saying
// so; where they differ, the chip is read and not changed until named. Named, a part of the ID
// is driven as itself, whatever the others are.
TEST(SpiFlashIdentity, OneIdSeveralParts)
{
    SimSpiFlashSheet at = SimSpiFlashSheet::byName("M25P20");
    at.jedecId = {0x1F, 0x45, 0x01};
    at.size = 1u << 20;
    at.erases = {{0x20, 4096, std::chrono::milliseconds(50), std::chrono::milliseconds(200)}};
    auto atmel = std::make_shared<SimSpiFlash>(at);
    SimSpiMaster atmelMaster(atmel);
    const SpiFlashIdentity alike = SpiFlashIdentity::identify(atmelMaster);
    EXPECT_EQ(alike.type().name, "AT25DF081A");
    EXPECT_TRUE(alike.type().changesRefused.empty());
    EXPECT_EQ(alike.note(), "the chip may be the AT25DF081A or the AT26DF081A, alike for a change: driven as the "
                            "AT25DF081A");
    EXPECT_THAT(alike.parts(), HasSubstr("as the AT25DF081A and the AT26DF081A do; they agree on everything a change "
                                         "uses: driven as the AT25DF081A"));

    SimSpiFlashSheet eon = at;
    eon.jedecId = {0x1C, 0x20, 0x15};
    eon.size = 2u << 20;
    auto en25 = std::make_shared<SimSpiFlash>(eon);
    SimSpiMaster eonMaster(en25);
    const SpiFlashIdentity unnamed = SpiFlashIdentity::identify(eonMaster);
    EXPECT_EQ(unnamed.type().name, "EN25P16");
    EXPECT_THAT(unnamed.note(), HasSubstr("may be the EN25P16 or the EN25B16: read as the EN25P16"));
    EXPECT_THAT(unnamed.type().changesRefused, HasSubstr("changes: the EN25P16's made, the EN25B16's refused"));
    EXPECT_EQ(unnamed.parts(), unnamed.type().changesRefused);
    EXPECT_THAT(SpiFlashIdentity::identify(eonMaster, "EN25B16").type().changesRefused, HasSubstr("boot sectors"));
    EXPECT_TRUE(SpiFlashIdentity::identify(eonMaster, "EN25P16").type().changesRefused.empty());
}

// Atmel's sectors are all protected at power-up; a status write of 0 lifts them all (bits 5-2
// all clear: the /WP pin's bit reads 1 and must not be written back), and the change over,
// every sector is protected again, the lock bit as it was. Some sectors protected one by one
// come back all protected, which the refusal says.
TEST(SpiFlashIdentity, AtmelSectorProtectionIsLiftedGloballyAndPutBack)
{
    SimSpiFlashSheet sheet = SimSpiFlashSheet::byName("M25P20");
    sheet.jedecId = {0x1F, 0x44, 0x01};
    sheet.size = 512u << 10;
    sheet.erases = {{0x20, 4096, std::chrono::milliseconds(50), std::chrono::milliseconds(200)}};
    sheet.globalProtect = true;
    sheet.statusWritable = 0x8C;
    auto chip = std::make_shared<SimSpiFlash>(sheet);
    auto master = std::make_shared<SimSpiMaster>(chip);
    const SpiFlashType type = SpiFlashIdentity::identify(*master).type();
    ASSERT_EQ(type.name, "AT25DF041A");
    EXPECT_EQ(chip->status(), 0x1C);
    const uint8_t data[1] = {0x00};
    {
        SpiFlashChipAccess refused(master, type);
        const std::string message = messageOf([&] { refused.write(0, data, 1); });
        EXPECT_THAT(message, HasSubstr("block protection is on, status register 1Ch (SWP0 SWP1 WPP)"));
        EXPECT_THAT(message, HasSubstr("--unprotect"));
    }
    EXPECT_EQ(chip->programs(), 0u);
    {
        SpiFlashChipAccess access(master, type, true);
        access.write(0, data, 1);
        EXPECT_EQ(chip->memory()[0], 0x00);
        EXPECT_EQ(chip->status() & 0x8C, 0x00);
        access.restoreProtection();
        EXPECT_EQ(chip->status(), 0x1C);
    }
    chip->setStatus(0x84); // some sectors, and SPRL
    {
        SpiFlashChipAccess refused(master, type);
        EXPECT_THAT(messageOf([&] { refused.write(1, data, 1); }), HasSubstr("protected one by one"));
    }
    SpiFlashChipAccess access(master, type, true);
    access.write(1, data, 1);
    EXPECT_EQ(chip->memory()[1], 0x00);
    access.restoreProtection();
    EXPECT_EQ(chip->status(), 0x9C);
    // SPRL with /WP low locks it all: refused with what to do.
    chip->setWriteProtectPin(true);
    SpiFlashChipAccess locked(master, type, true);
    EXPECT_THAT(messageOf([&] { locked.write(2, data, 1); }), HasSubstr("tie /WP to VCC"));
    EXPECT_EQ(chip->memory()[2], 0xFF);
}
