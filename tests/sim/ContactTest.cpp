#include "SimChipFaults.h"
#include "SimContact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Flips at about the rate asked, the same ones for the same seed, others for another.
TEST(ContactTest, AFlakyContactFlipsBitsAtItsRateTheSameWayEachRun)
{
    SimContact first = SimContact::flaky(1000, 5);
    SimContact same = SimContact::flaky(1000, 5);
    SimContact other = SimContact::flaky(1000, 6);
    unsigned flips = 0;
    bool differsFromOther = false;
    for (int i = 0; i < 100000; ++i) {
        const uint8_t seen = first.carry(0x5A);
        EXPECT_EQ(same.carry(0x5A), seen);
        differsFromOther |= other.carry(0x5A) != seen;
        flips += static_cast<unsigned>(__builtin_popcount(seen ^ 0x5A));
    }
    EXPECT_GT(flips, 700u); // 800 expected
    EXPECT_LT(flips, 900u);
    EXPECT_TRUE(differsFromOther);

    SimContact good;
    SimContact floating = SimContact::floating();
    SimContact low = SimContact::stuckLow();
    EXPECT_EQ(good.carry(0x5A), 0x5A);
    EXPECT_EQ(floating.carry(0x5A), 0xFF);
    EXPECT_EQ(low.carry(0x5A), 0x00);

    // One bit late: each byte's last bit opens the next; the line idles high before the first.
    SimContact late = SimContact::late();
    EXPECT_EQ(late.carry(0x53), 0xA9);
    EXPECT_EQ(late.carry(0x46), 0xA3);
}

// Every so many bytes sent, one byte of the memory takes a new value.
TEST(ContactTest, AnotherMasterChangesABytePerSoManyRead)
{
    std::vector<uint8_t> memory(64, 0x00);
    SimBusIntruder intruder(10, 3);
    for (int i = 0; i < 9; ++i)
        intruder.byteSent(memory);
    EXPECT_EQ(memory, std::vector<uint8_t>(64, 0x00));
    intruder.byteSent(memory);
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 0x00), 63);
}

// A SPI chip's faults file takes the contact faults; the I2C chips' own are refused by line.
TEST(ContactTest, ASpiChipsFaultsFileGivesItsContact)
{
    std::string pattern = (fs::temp_directory_path() / "kavlet-contact-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path file = fs::path(pattern) / "W25Q32.faults";
    SimContact contact = SimContact::stuckLow();
    SimBusIntruder intruder;
    EXPECT_EQ(SimChipFaults::applyToSpi(file, contact, intruder), "") << "no file, no faults";
    EXPECT_EQ(contact.kind(), SimContact::Kind::Good);

    const std::pair<const char *, const char *> given[] = {
        {"bad-contact 50000 7", "a contact that flips 1 bit in 50000 of reads (seed 7)"},
        {"bad-contact 200", "a contact that flips 1 bit in 200 of reads (seed 1)"},
        {"floating  # no power", "a floating data line"},
        {"stuck-low", "a data line stuck low"},
        {"late-bit", "a data line one bit late"},
        {"second-master 1000", "another master writing 1 byte every 1000 bytes read (seed 1)"},
        {"bad-contact 9 2\nsecond-master 50 4",
         "a contact that flips 1 bit in 9 of reads (seed 2), another master writing 1 byte every 50 bytes read (seed 4)"},
    };
    for (const auto &[line, text] : given) {
        std::ofstream(file) << line << "\n";
        EXPECT_EQ(SimChipFaults::applyToSpi(file, contact, intruder), text);
    }
    for (const char *line : {"write-protect", "stuck 10 01 00", "bad-contact 0", "bad-contact", "bad-contact 5 x",
                             "floating now", "second-master", "late-bit 1"}) {
        std::ofstream(file) << line << "\n";
        try {
            SimChipFaults::applyToSpi(file, contact, intruder);
            ADD_FAILURE() << "took " << line;
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), "cannot use " + file.string() + " line 1 ('" + line
                                                     + "'): bad-contact ONE-IN [SEED], floating, stuck-low, late-bit or second-master EVERY [SEED] expected");
        }
    }
    fs::remove_all(pattern);
}

} // namespace
