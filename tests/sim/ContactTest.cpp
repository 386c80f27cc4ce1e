#include "SimChipFaults.h"
#include "SimContact.h"

#include <gtest/gtest.h>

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
}

// A SPI chip's faults file takes the contact faults; the I2C chips' own are refused by line.
TEST(ContactTest, ASpiChipsFaultsFileGivesItsContact)
{
    std::string pattern = (fs::temp_directory_path() / "kavlet-contact-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path file = fs::path(pattern) / "W25Q32.faults";
    SimContact contact = SimContact::stuckLow();
    EXPECT_EQ(SimChipFaults::applyToSpi(file, contact), "") << "no file, no faults";
    EXPECT_EQ(contact.kind(), SimContact::Kind::Good);

    const std::pair<const char *, const char *> given[] = {
        {"bad-contact 50000 7", "a contact that flips 1 bit in 50000 of reads (seed 7)"},
        {"bad-contact 200", "a contact that flips 1 bit in 200 of reads (seed 1)"},
        {"floating  # no power", "a floating data line"},
        {"stuck-low", "a data line stuck low"},
    };
    for (const auto &[line, text] : given) {
        std::ofstream(file) << line << "\n";
        EXPECT_EQ(SimChipFaults::applyToSpi(file, contact), text);
    }
    for (const char *line : {"write-protect", "stuck 10 01 00", "bad-contact 0", "bad-contact", "bad-contact 5 x",
                             "floating now"}) {
        std::ofstream(file) << line << "\n";
        try {
            SimChipFaults::applyToSpi(file, contact);
            ADD_FAILURE() << "took " << line;
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(std::string(error.what()), "cannot use " + file.string() + " line 1 ('" + line
                                                     + "'): bad-contact ONE-IN [SEED], floating or stuck-low expected");
        }
    }
    fs::remove_all(pattern);
}

} // namespace
