#include "SimMicrowireEeprom.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Drives the part's pins: each string one chip select, its bits clocked in with DO sampled
// before each rising edge; spaces are for the reader.
class Pins {
public:
    explicit Pins(SimMicrowireEeprom &chip) : chip_(chip) {}

    std::string select(const std::string &bits, bool deselect = true)
    {
        chip_.setSelect(true);
        std::string out;
        for (char bit : bits) {
            if (bit == ' ')
                continue;
            out += chip_.dataOut() ? '1' : '0';
            chip_.clockRise(bit == '1');
            chip_.elapse(1us);
        }
        if (deselect)
            chip_.setSelect(false);
        return out;
    }
    // Chip select up again after a programming instruction: DO's status.
    bool statusAfter(std::chrono::nanoseconds time)
    {
        chip_.setSelect(true);
        chip_.elapse(time);
        const bool ready = chip_.dataOut();
        chip_.setSelect(false);
        return ready;
    }

private:
    SimMicrowireEeprom &chip_;
};

const std::string kEwen46x16 = "1 00 11 0000", kEwds46x16 = "1 00 00 0000";

} // namespace

TEST(SimMicrowireEeprom, IgnoresWritesUntilEwenAndAgainAfterEwds)
{
    SimMicrowireEeprom chip(SimMicrowireSheet::slowest(128, 16));
    Pins pins(chip);
    const std::string write5 = "1 01 000101 0001001000110100";
    pins.select(write5);
    EXPECT_EQ(chip.writeCycles(), 0u);
    EXPECT_TRUE(pins.statusAfter(1us)) << "no cycle: DO undriven";
    pins.select(kEwen46x16);
    pins.select(write5);
    EXPECT_EQ(chip.memory()[10], 0x12);
    EXPECT_EQ(chip.memory()[11], 0x34);
    EXPECT_FALSE(pins.statusAfter(1us)) << "busy";
    EXPECT_FALSE(pins.statusAfter(3900us));
    EXPECT_TRUE(pins.statusAfter(200us)) << "ready after the typical 4 ms cycle";
    pins.select(kEwds46x16);
    pins.select("1 11 000101");
    EXPECT_EQ(chip.memory()[10], 0x12) << "ERASE ignored once disabled";
}

TEST(SimMicrowireEeprom, HearsNothingDuringTheCycleAndCancelsAWriteWithAClockTooMany)
{
    SimMicrowireEeprom chip(SimMicrowireSheet::slowest(128, 8));
    Pins pins(chip);
    pins.select("1 00 11 00000");
    pins.select("1 01 0000001 10101010");
    pins.select("1 01 0000010 01010101");
    EXPECT_EQ(chip.memory()[2], 0xFF) << "sent during the first's cycle";
    chip.elapse(10ms);
    pins.select("1 01 0000010 01010101 0");
    EXPECT_EQ(chip.memory()[1], 0xAA);
    EXPECT_EQ(chip.memory()[2], 0xFF) << "a clock after the data";
    EXPECT_EQ(chip.faults().size(), 2u);
}

struct ReadCase {
    unsigned size, wordBits;
    const char *read; // a READ of the last word and on
    const char *out;  // DO from its last address bit on
};

class SimMicrowireReads : public testing::TestWithParam<ReadCase> {};

// The dummy 0 after the last address bit, then the words, wrapping, no dummy between them.
TEST_P(SimMicrowireReads, DriveTheDummyZeroThenWordsOnAndOn)
{
    const ReadCase &c = GetParam();
    SimMicrowireEeprom chip(SimMicrowireSheet::slowest(c.size, c.wordBits));
    for (std::size_t i = 0; i < chip.memory().size(); ++i)
        chip.memory()[i] = static_cast<uint8_t>(i);
    Pins pins(chip);
    const std::string read = c.read;
    const std::string out = pins.select(read + std::string(1 + 2 * c.wordBits, '0'));
    EXPECT_EQ(out.substr(read.size() - std::count(read.begin(), read.end(), ' ')), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Organisations, SimMicrowireReads,
    testing::Values(ReadCase{128, 8, "1 10 1111111", "0" "01111111" "00000000"},
                    ReadCase{128, 16, "1 10 111111", "0" "0111111001111111" "0000000000000001"},
                    // 93C56: the top address bit is "don't care".
                    ReadCase{256, 8, "1 10 111111111", "0" "11111111" "00000000"},
                    ReadCase{2048, 16, "1 10 1111111111", "0" "1111111011111111" "0000000000000001"}));

TEST(SimMicrowireEeprom, TakesEralAndWralOnlyAtTheirSupply)
{
    for (unsigned millivolts : {3300u, 5000u}) {
        SimMicrowireEeprom chip(SimMicrowireSheet::slowest(512, 16), millivolts);
        Pins pins(chip);
        chip.memory()[0] = 0;
        pins.select("1 00 11 000000");
        pins.select("1 00 10 000000");
        EXPECT_EQ(chip.memory()[0], millivolts >= 4500 ? 0xFF : 0x00) << millivolts;
        chip.elapse(10ms);
        pins.select("1 00 01 000000 1010101111001101");
        EXPECT_EQ(chip.memory()[511], millivolts >= 4500 ? 0xCD : 0xFF) << millivolts;
    }
}
