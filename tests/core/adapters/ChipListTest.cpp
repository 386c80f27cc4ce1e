#include "ChipList.h"
#include "ChipListError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <unistd.h>

using std::chrono::microseconds;
using std::chrono::milliseconds;
using testing::HasSubstr;

namespace {

template <typename Part>
const Part &partOf(const std::vector<Part> &parts, const std::string &name)
{
    const auto part = std::find_if(parts.begin(), parts.end(), [&](const Part &p) { return p.name == name; });
    if (part == parts.end())
        throw std::runtime_error("no " + name);
    return *part;
}

class ChipListFiles : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder_); }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string write(const std::string &name, const std::string &text) const
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    std::string folder_ = std::filesystem::temp_directory_path().string() + "/kavlet-chiplist-"
                          + std::to_string(::getpid());
};

} // namespace

// The shipped file, found in the build tree, holds the figures the table had in code, a few
// parts of each family.
TEST(ChipList, TheShippedFileHoldsTheTablesFigures)
{
    ::setenv("KAVLET_DATA_DIR", KAVLET_DATA_DIR, 1);
    const std::string shipped = ChipList::shippedFile();
    ASSERT_THAT(shipped, testing::EndsWith("data/chips.txt"));
    const ChipList list = ChipList::read(shipped, {});

    const SpiFlashType &w25q64 = partOf(list.flashes, "W25Q64");
    EXPECT_EQ(w25q64.jedecId, (std::array<uint8_t, 3>{0xEF, 0x40, 0x17}));
    EXPECT_EQ(w25q64.size, 8u << 20);
    EXPECT_EQ(w25q64.pageSize, 256u);
    EXPECT_EQ(w25q64.addressBytes, 3);
    EXPECT_EQ(w25q64.pageTypicalTime, microseconds(400));
    EXPECT_EQ(w25q64.pageMaxTime, milliseconds(3));
    ASSERT_EQ(w25q64.eraseCommands.size(), 3u);
    EXPECT_EQ(w25q64.eraseCommands[1].size, 32768u);
    EXPECT_EQ(w25q64.eraseCommands[1].opcode, 0x52);
    EXPECT_EQ(w25q64.eraseCommands[1].typicalTime, milliseconds(120));
    EXPECT_EQ(w25q64.eraseCommands[1].maxTime, milliseconds(1600));
    EXPECT_EQ(w25q64.chipEraseTypicalTime, milliseconds(20000));
    EXPECT_EQ(w25q64.chipEraseMaxTime, milliseconds(100000));
    EXPECT_EQ(w25q64.status.protectBits, 0x1C);
    EXPECT_EQ(w25q64.status.lockBit, 0x80);
    EXPECT_EQ(w25q64.status.names[6], "SEC");
    EXPECT_EQ(w25q64.status.writeMaxTime, milliseconds(15));
    EXPECT_TRUE(w25q64.sfdp);
    EXPECT_THAT(w25q64.datasheet, HasSubstr("W25Q64JV, revision J"));
    EXPECT_THAT(w25q64.source, HasSubstr("data/chips.txt:"));

    const SpiFlashType &m25p20 = partOf(list.flashes, "M25P20");
    EXPECT_EQ(m25p20.size, 256u << 10);
    ASSERT_EQ(m25p20.eraseCommands.size(), 1u);
    EXPECT_EQ(m25p20.eraseCommands[0].opcode, 0xD8);
    EXPECT_EQ(m25p20.eraseCommands[0].maxTime, milliseconds(3000));
    EXPECT_EQ(m25p20.chipEraseMaxTime, milliseconds(0));
    EXPECT_EQ(m25p20.status.names[4], ""); // a bit the part does not have
    EXPECT_FALSE(m25p20.sfdp);

    const SpiFlashType &sst = partOf(list.flashes, "SST25VF032B");
    EXPECT_EQ(sst.pageSize, 1u);
    EXPECT_EQ(sst.pageMaxTime, microseconds(10));
    EXPECT_EQ(sst.status.names[7], "BPL");
    EXPECT_TRUE(sst.aai);
    EXPECT_EQ(sst.status.writeEnable, 0x50);
    EXPECT_TRUE(sst.changesRefused.empty());
    EXPECT_EQ(partOf(list.flashes, "SST26VF064B").blockProtectionBytes, 18u);

    const SpiFlashType &mx = partOf(list.flashes, "MX25L12835F");
    EXPECT_EQ(mx.size, 0u);
    EXPECT_EQ(mx.status.protectBits, 0x3C);
    EXPECT_EQ(mx.status.names[6], "QE");
    EXPECT_EQ(mx.status.writeMaxTime, milliseconds(100));

    // Past 16 MB: the 4-byte opcodes, or the classic ones in the 4-byte address mode.
    const SpiFlashType &w25q512 = partOf(list.flashes, "W25Q512");
    EXPECT_EQ(w25q512.addressBytes, 4);
    EXPECT_FALSE(w25q512.fourByteMode);
    EXPECT_EQ(w25q512.readOpcode, 0x13);
    EXPECT_EQ(w25q512.programOpcode, 0x12);
    EXPECT_EQ(w25q512.eraseCommands.back().opcode, 0xDC);
    const SpiFlashType &mx256 = partOf(list.flashes, "MX25L25635E");
    EXPECT_EQ(mx256.addressBytes, 4);
    EXPECT_TRUE(mx256.fourByteMode);
    EXPECT_EQ(mx256.readOpcode, 0x03);
    EXPECT_EQ(mx256.eraseCommands.back().opcode, 0xD8);
    EXPECT_EQ(mx256.modeIndicator.opcode, 0x15);
    EXPECT_EQ(mx256.modeIndicator.mask, 0x20);

    const Spi25Type &c040 = partOf(list.spiEeproms, "25LC040");
    EXPECT_EQ(c040.size, 512u);
    EXPECT_EQ(c040.pageSize, 16u);
    EXPECT_EQ(c040.addressBytes, 1);
    EXPECT_TRUE(c040.a8InInstruction);
    EXPECT_EQ(c040.status.lockBit, 0);
    EXPECT_EQ(c040.status.names[7], "");
    const Spi25Type &c1024 = partOf(list.spiEeproms, "25LC1024");
    EXPECT_EQ(c1024.addressBytes, 3);
    EXPECT_EQ(c1024.writeCycle(), milliseconds(6));
    EXPECT_EQ(c1024.status.names[7], "WPEN");
    EXPECT_EQ(partOf(list.spiEeproms, "M95256").status.names[7], "SRWD");

    const EepromType &c16 = partOf(list.i2cEeproms, "24C16");
    EXPECT_EQ(c16.size, 2048u);
    EXPECT_EQ(c16.pageSize, 16u);
    EXPECT_EQ(c16.addressBytes, 1);
    EXPECT_EQ(c16.writeCycle, milliseconds(5));
    EXPECT_EQ(c16.aliases, (std::vector<std::string>{"AT24C16", "24LC16B", "24AA16", "M24C16", "CAT24C16"}));
    EXPECT_EQ(partOf(list.i2cEeproms, "24LC1025").blockShift, 2);
    EXPECT_EQ(partOf(list.i2cEeproms, "24CM02").writeCycle, milliseconds(10));
    const EepromType &sda = partOf(list.i2cEeproms, "SDA3586");
    EXPECT_EQ(sda.family, EepromFamily::Sda);
    EXPECT_EQ(sda.blockShift, 1);
    EXPECT_EQ(sda.writeCycle, microseconds(0));

    // The copy built into the program is the same list.
    const ChipList builtIn = ChipList::read({}, {});
    EXPECT_EQ(builtIn.flashes.size(), list.flashes.size());
    EXPECT_EQ(builtIn.spiEeproms.size(), list.spiEeproms.size());
    EXPECT_EQ(builtIn.i2cEeproms.size(), list.i2cEeproms.size());
    EXPECT_EQ(builtIn.flashes.front().source, "built-in chip list:15");
}

// The system's list and then the user's: a part of the same name is replaced where it stood,
// a new one added, a list that is not there passed over.
TEST_F(ChipListFiles, LaterListsReplaceAndAdd)
{
    const std::string system = write("system.txt",
                                     "# a board's parts\n"
                                     "spi25 25LC256 size=32K page=32 address=2 write=10ms status=WIP,WEL,BP0,BP1,-,-,-,WPEN "
                                     "protect=0Ch lock=80h datasheet=\"a second source\"\n");
    const std::string user = write("user.txt",
                                   "\n"
                                   "flash XM25QH64 id=204017 status=WIP,WEL,BP0,BP1,BP2,BP3,-,SRP protect=3Ch lock=80h "
                                   "status-write=100ms datasheet=\"XMC XM25QH64C\"\n"
                                   "spi25 25aa256 size=32K page=64 address=2 write=4ms status=WIP,WEL,BP0,BP1,-,-,-,WPEN "
                                   "protect=0Ch lock=80h datasheet=\"mine\"\n"
                                   "i2c 24C02 family=24C size=256 page=16 address=1 write=3ms block-shift=0 datasheet=\"mine\"\n");
    const ChipList base = ChipList::read({}, {});
    const ChipList list = ChipList::read({}, {system, folder_ + "/missing.txt", user});

    ASSERT_EQ(list.flashes.size(), base.flashes.size() + 1);
    EXPECT_EQ(list.flashes.back().name, "XM25QH64");
    EXPECT_EQ(list.flashes.back().source, user + ":2");
    ASSERT_EQ(list.spiEeproms.size(), base.spiEeproms.size());
    const Spi25Type &c256 = partOf(list.spiEeproms, "25aa256");
    EXPECT_EQ(&c256 - list.spiEeproms.data(), &partOf(base.spiEeproms, "25LC256") - base.spiEeproms.data());
    EXPECT_EQ(c256.writeCycle(), milliseconds(4));
    EXPECT_EQ(c256.source, user + ":3");
    EXPECT_TRUE(c256.isNamed("25LC256")) << "its new figures leave it the names it had";
    const EepromType &c02 = partOf(list.i2cEeproms, "24C02");
    EXPECT_EQ(c02.pageSize, 16u);
    EXPECT_TRUE(c02.aliases.empty());
}

// Every fault stops the reading with the file and line, and says what is wrong.
TEST_F(ChipListFiles, ABadLineNamesItsFileAndLine)
{
    const std::string good = "flash X id=EF4016 status=BUSY,WEL,BP0,BP1,BP2,TB,SEC,SRP0 protect=1Ch lock=80h "
                             "status-write=15ms";
    const struct {
        std::string line;
        const char *says;
    } cases[] = {
        {good, "a flash needs datasheet="},
        {good + " datasheet=\"ok", "a quote is not closed"},
        {good + " datasheet=d colour=red", "a flash has no field colour="},
        {good + " datasheet=d protect=1Ch", "protect= is given twice"},
        {"flash", "a part begins with its kind and its name"},
        {"eprom X size=1", "'eprom' is no kind of part"},
        {"flash X id=EF40 datasheet=d", "id=EF40: the three JEDEC ID bytes in hex"},
        {good + " datasheet=d page=256", "come with size="},
        {good + " datasheet=d sfdp=no", "a flash without SFDP needs size="},
        {good + " datasheet=d sfdp=maybe", "sfdp=maybe: yes or no"},
        {good + " datasheet=d size=4M program=400us/3ms erase=4K/20h/45ms", "erase=4K/20h/45ms: size/opcode/typical/max"},
        {good + " datasheet=d size=4M program=400us/3ms erase=4K/20/45ms/400ms", "erase=20: two hex digits and h"},
        {good + " datasheet=d size=4M program=400us/3ms erase=64K/D8h/1s/2s,4K/20h/45ms/400ms", "smallest first"},
        {good + " datasheet=d size=4M program=400us/3ms erase=3K/20h/45ms/400ms", "does not divide the chip"},
        {good + " datasheet=d size=4M program=400us/3ms erase=4K/20h/45ms/400us", "is finer than the field takes"},
        {good + " datasheet=d size=4M program=400/3ms erase=4K/20h/45ms/400ms", "400: a time with its unit"},
        {good + " datasheet=d size=4G program=400us/3ms erase=4K/20h/45ms/400ms", "size=4G is not a number"},
        {good + " datasheet=d size=4M program=7us/10us erase=4K/20h/18ms/25ms aai=yes", "aai=yes: the part programs a byte"},
        {good + " datasheet=d status-enable=01h", "status-enable= is 06h (WREN) or 50h (EWSR)"},
        {good + " datasheet=d bpr=2", "bpr= is the Block Protection Register's length in bytes"},
        {good + " datasheet=d size=32M program=400us/3ms erase=4K/20h/45ms/400ms", "four-byte=opcodes"},
        {good + " datasheet=d size=32M program=400us/3ms erase=4K/21h/45ms/400ms four-byte=13h", "four-byte=13h: opcodes or mode"},
        {good + " datasheet=d size=16M program=400us/3ms erase=4K/20h/45ms/400ms four-byte=mode", "for a flash over 16 MB"},
        {good + " datasheet=d size=32M address=4 program=400us/3ms erase=4K/21h/45ms/400ms four-byte=opcodes",
         "leave out address="},
        {good + " datasheet=d size=32M program=400us/3ms erase=4K/21h/45ms/400ms four-byte=opcodes mode-bit=15h/01h",
         "mode-bit= is for a flash reached past 16 MB in its address mode"},
        {good + " datasheet=d size=32M program=400us/3ms erase=4K/20h/45ms/400ms four-byte=mode mode-bit=15h/03h",
         "the bit is one bit of the register"},
        {good + " datasheet=d size=32M program=400us/3ms erase=4K/20h/45ms/400ms four-byte=mode mode-bit=15h",
         "mode-bit=15h: the register's read opcode and the bit"},
        {"flash X id=EF4016 status=BUSY,WEL protect=1Ch lock=80h status-write=15ms datasheet=d", "names the eight bits"},
        {"flash X id=EF4016 status=BUSY,WEL,-,-,-,-,-,SRP0 protect=1Ch lock=80h status-write=15ms datasheet=d",
         "bit 2 protects or locks"},
        {"flash X id=EF4016 status=BUSY,WEL,BP0,BP1,BP2,TB,SEC,SRP0 protect=1Ch lock=40h status-write=15ms datasheet=d",
         "lock= is 80h (bit 7) or none"},
        {good + " datasheet=d global=30h", "global= holds the protect= bits"},
        {good + " datasheet=d global=9Ch", "global= holds the protect= bits and neither WIP, WEL nor the lock bit"},
        {good + " datasheet=d size=4M refuse-changes=why program=400us/3ms", "a flash needs erase="},
        {"spi25 X size=128 page=16 address=4 write=5ms status=WIP,WEL,BP0,BP1,-,-,-,- protect=0Ch lock=none "
         "datasheet=d",
         "address= is 1, 2 or 3"},
        {"i2c X family=25C size=256 page=8 address=1 write=5ms block-shift=0 datasheet=d", "family=25C: 24C or SDA"},
        {"i2c X family=24C size=256 page=7 address=1 write=5ms block-shift=0 datasheet=d", "a whole number of pages"},
    };
    for (const auto &fault : cases) {
        const std::string file = write("bad.txt", "# one fault\n\n" + fault.line + "\n");
        try {
            ChipList::read({}, {file});
            ADD_FAILURE() << "read " << fault.line;
        } catch (const ChipListError &error) {
            EXPECT_THAT(error.what(), HasSubstr(file + ":3: ")) << fault.line;
            EXPECT_THAT(error.what(), HasSubstr(fault.says)) << fault.line;
        }
    }
    const std::string twice = write("twice.txt", good + " datasheet=d\n" + good + " datasheet=e\n");
    EXPECT_THROW(
        {
            try {
                ChipList::read({}, {twice});
            } catch (const ChipListError &error) {
                EXPECT_THAT(error.what(), HasSubstr(twice + ":2: X: the list names this flash twice"));
                throw;
            }
        },
        ChipListError);
    // A 25xx alias is a name too: one file gives it to one part only.
    const std::string part = " size=1K page=16 address=2 write=5ms status=WIP,WEL,BP0,BP1,-,-,-,- protect=0Ch lock=none "
                             "datasheet=d\n";
    const std::string alias = write("alias.txt", "spi25 Y25080" + part + "spi25 Z25080 aliases=Y25080" + part);
    try {
        ChipList::read({}, {alias});
        ADD_FAILURE() << "read two parts of one name";
    } catch (const ChipListError &error) {
        EXPECT_THAT(error.what(), HasSubstr(alias + ":2: Z25080: the list names Y25080 twice (here as an alias)"));
    }
}
