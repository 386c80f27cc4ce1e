#include "SimBusFixture.h"
#include "SimChipFaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ChipTest : public SimBusFixture {};

// A content that differs in every block, so a block mix-up shows.
uint8_t pattern(std::size_t address)
{
    return static_cast<uint8_t>(address * 37 + (address >> 8) * 101 + 11);
}

bool acknowledges(uint8_t control)
{
    BusStart();
    SendByte(control);
    const uint8_t ack = ReadAck();
    BusStop();
    return ack == 0;
}

std::string loadError(SimChip &chip, const fs::path &path)
{
    try {
        chip.load(path);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace

TEST_F(ChipTest, EachTypeAnswersExactlyItsOwnControlBytes)
{
    const std::vector<std::pair<std::string, std::set<int>>> cases = {
        {"24C02", {0xA0, 0xA1}},
        {"24C04", {0xA0, 0xA1, 0xA2, 0xA3}},
        {"24C08", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}},
        {"24C16", {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                               0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
        {"SDA3526", {0xA0, 0xA1}},
        {"SDA3546", {0xA0, 0xA1, 0xA4, 0xA5}},
        {"SDA3586", {0xA0, 0xA1, 0xA4, 0xA5, 0xA8, 0xA9, 0xAC, 0xAD}},
    };
    for (const auto &[type, expected] : cases) {
        adapter->insertChip(type);
        std::set<int> answered;
        for (int control = 0; control < 256; ++control) {
            if (acknowledges(static_cast<uint8_t>(control)))
                answered.insert(control);
        }
        EXPECT_EQ(answered, expected) << type;
    }
}

class ChipRoundTrip : public SimBusFixture, public ::testing::WithParamInterface<std::string> {};

// Every byte read over the bus, a few per block written over it with the real write cycle.
TEST_P(ChipRoundTrip, ReadsEveryByteAndWritesLandWhereAddressed)
{
    const EepromType &type = EepromTypes::byName(GetParam());
    SimChip *chip = adapter->insertChip(type.name);
    std::vector<uint8_t> expected(chip->size());
    for (std::size_t a = 0; a < chip->size(); ++a)
        chip->setByte(a, expected[a] = pattern(a));

    const uint8_t blocks = static_cast<uint8_t>(chip->size() / 256);
    std::vector<uint8_t> read(chip->size());
    for (uint8_t block = 0; block < blocks; ++block) {
        for (int address = 0; address < 256; ++address)
            read[block * 256 + address] = readByte(type, block, static_cast<uint8_t>(address));
    }
    ASSERT_EQ(read, expected);

    for (uint8_t block = 0; block < blocks; ++block) {
        for (uint8_t address : {0x00, 0x5A, 0xFF}) {
            const std::size_t at = block * 256u + address;
            expected[at] = static_cast<uint8_t>(~expected[at]);
            EXPECT_EQ(writeByte(type, block, address, expected[at]), 0);
            EXPECT_EQ(readByte(type, block, address), expected[at]) << "at " << at;
        }
    }
    EXPECT_EQ(chip->memory(), expected);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, ChipRoundTrip,
                         ::testing::Values("24C02", "24C04", "24C08", "24C16", "SDA3526", "SDA3546", "SDA3586"),
                         [](const auto &info) { return "T" + info.param; });

TEST_F(ChipTest, SdaFamilyIsReadyAtOnceAfterAWrite)
{
    SimChip *chip = adapter->insertChip("SDA3546");
    EXPECT_EQ(chip->writeCycle(), std::chrono::microseconds(0));
    record();
    WriteByteSda(1, 0x40, 0x12);
    EXPECT_EQ(ReadByteSda(1, 0x40), 0x12);
    EXPECT_EQ(events(), "S A4+ 40+ 12+ P S A4+ 40+ S A5+ 12- P");
}

TEST_F(ChipTest, WriteProtectedChipAcknowledgesButKeepsItsContents)
{
    SimChip *chip = adapter->insertChip("24C04");
    chip->setWriteProtected(true);
    chip->setWriteCycle(std::chrono::microseconds(0));
    record();
    EXPECT_EQ(WriteByte24C(1, 0x10, 0x00), 0);
    EXPECT_EQ(events(), "S A2+ 10+ 00+ P S A2+ P");
    EXPECT_EQ(chip->memory(), std::vector<uint8_t>(512, 0xFF));
}

TEST_F(ChipTest, ChipThatNeverAcknowledgesLeavesTheLineHigh)
{
    SimChip *chip = adapter->insertChip("SDA3526");
    chip->fill(0x00);
    chip->setNeverAcknowledge(true);
    record();
    EXPECT_EQ(ReadByteSda(0, 0x00), 0xFF);
    EXPECT_EQ(events(), "S A0- 00- S A1- FF- P");
    for (const SimPortAccess &a : adapter->recorder().accesses())
        EXPECT_TRUE(a.chipSda);
}

TEST_F(ChipTest, ContentsPersistInAFile)
{
    std::string pattern = (fs::temp_directory_path() / "kavlet-chip-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path file = dir / "share/kavlet/24C16.bin";

    SimChip chip(SimChipSheet::byName("24C16"));
    chip.setByte(0, 0x00);
    chip.load(file);
    EXPECT_EQ(chip.memory(), std::vector<uint8_t>(2048, 0xFF)) << "a missing file is a fresh chip";

    chip.setByte(0x7FF, 0x12);
    chip.save(file);
    EXPECT_EQ(fs::file_size(file), 2048u);
    SimChip again(SimChipSheet::byName("24C16"));
    again.load(file);
    EXPECT_EQ(again.memory(), chip.memory());

    SimChip smaller(SimChipSheet::byName("24C08"));
    EXPECT_EQ(loadError(smaller, file), "cannot load " + file.string() + ": it holds 1025 or more bytes, a 24C08 holds 1024");
    std::ofstream(dir / "short.bin") << "abc";
    EXPECT_EQ(loadError(smaller, dir / "short.bin"),
              "cannot load " + (dir / "short.bin").string() + ": it holds 3 bytes, a 24C08 holds 1024");
    EXPECT_EQ(loadError(smaller, dir), "cannot read " + dir.string() + ": Is a directory");

    try {
        chip.save(dir / "short.bin" / "x.bin");
        ADD_FAILURE() << "saved below a file";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find((dir / "short.bin" / "x.bin").string()), std::string::npos) << error.what();
    }
    fs::remove_all(dir);
}

TEST(ChipFaultsTest, AFaultsFileGivesTheChipItsFaultsOrNamesTheLineItCannotUse)
{
    std::string pattern = (fs::temp_directory_path() / "kavlet-faults-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path file = fs::path(pattern) / "24C02.faults";
    SimChip chip(SimChipSheet::byName("24C02"));
    EXPECT_EQ(SimChipFaults::apply(file, chip), "") << "no file, no faults";
    EXPECT_FALSE(chip.writeProtected());

    std::ofstream(file) << "# worn\nstuck FF 01 00  # the last cell\n\n  write-protect\nstuck 0 80 80\n";
    EXPECT_EQ(SimChipFaults::apply(file, chip), "write-protected, 2 stuck cells");
    EXPECT_TRUE(chip.writeProtected());

    for (const char *line : {"stuck 100 01 00", "stuck 10 01", "write-protect now", "wp", "stuck 10 1FF 00"}) {
        std::ofstream(file) << "write-protect\n" << line << "\n";
        try {
            SimChipFaults::apply(file, chip);
            ADD_FAILURE() << "took " << line;
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), "cannot use " + file.string() + " line 2 ('" + line
                                                     + "'): write-protect, stuck ADDRESS BITS LEVELS (hex), bad-contact ONE-IN [SEED], floating, stuck-low, late-bit or second-master EVERY [SEED] expected");
        }
    }
    fs::remove_all(pattern);
}
