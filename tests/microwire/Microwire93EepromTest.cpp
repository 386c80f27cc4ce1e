#include "Microwire93ChipAccess.h"
#include "MicrowireError.h"
#include "ScriptedMicrowire.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

std::string messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const MicrowireError &error) {
        return error.what();
    }
    return "(no error)";
}

// A part that drives the dummy 0 after addressBits of a READ, then the given bits, and
// nothing (DO pulled up) otherwise.
void answerReads(ScriptedMicrowire &master, unsigned addressBits, std::string data = "")
{
    master.dataOut = [addressBits, data](const MicrowireCommand &command, std::size_t bit) {
        const bool read = command.bits.size() > 3 && command.bits[0] && command.bits[1] && !command.bits[2];
        if (!read || bit < 3 + addressBits)
            return true;
        const std::size_t after = bit - 3 - addressBits;
        return after == 0 ? false : after - 1 < data.size() ? data[after - 1] == '1' : true;
    };
}

} // namespace

// Every change is EWEN, the command, EWDS in one run: the part is left as a power-up leaves it.
TEST(Microwire93Eeprom, WritesAWordBetweenEwenAndEwds)
{
    auto master = std::make_shared<ScriptedMicrowire>();
    answerReads(*master, 8);
    Microwire93ChipAccess access(master, Microwire93Type::byName("93C66", 16), 3300);
    const uint8_t word[] = {0x12, 0x34};
    access.write(0x1FE, word, 2);
    ASSERT_EQ(master->sent.size(), 4u);
    EXPECT_EQ(master->sent[0].substr(0, 3), "110") << "the probe's READ";
    EXPECT_THAT(std::vector<std::string>(master->sent.begin() + 1, master->sent.end()),
                ElementsAre("10011000000", "10111111111" "0001001000110100", "10000000000"));
}

TEST(Microwire93Eeprom, ErasesAWordThatBecomesOnesAndTakesHalfAWordFromTheChip)
{
    auto master = std::make_shared<ScriptedMicrowire>();
    answerReads(*master, 7, "11110000");
    Microwire93ChipAccess access(master, Microwire93Type::byName("93C46", 8), 3300);
    const uint8_t ones = 0xFF;
    access.write(5, &ones, 1);
    EXPECT_EQ(master->sent.at(2), "1110000101");

    auto wide = std::make_shared<ScriptedMicrowire>();
    answerReads(*wide, 6, "1010101111001101");
    Microwire93ChipAccess x16(wide, Microwire93Type::byName("93C46", 16), 3300);
    const uint8_t low = 0x01;
    x16.write(3, &low, 1);
    // The high byte as the chip holds it, read first with its READ of word 1.
    EXPECT_EQ(wide->sent.at(1).substr(0, 9), "110000001");
    EXPECT_EQ(wide->sent.at(3), "101000001" "1010101100000001");
}

TEST(Microwire93Eeprom, ReadsWordsInOneSequentialReadHighByteFirst)
{
    auto master = std::make_shared<ScriptedMicrowire>();
    answerReads(*master, 10, "0001001000110100" "1111111000000001");
    Microwire93ChipAccess access(master, Microwire93Type::byName("93C86", 16), 3300);
    uint8_t data[4] = {};
    access.read(0x7FC, data, 4);
    EXPECT_THAT(data, ElementsAre(0x12, 0x34, 0xFE, 0x01));
    ASSERT_EQ(master->sent.size(), 2u);
    EXPECT_EQ(master->sent[1], "1101111111110" + std::string(1 + 32, '0'));
    uint8_t odd[2] = {};
    access.read(0x7FD, odd, 2);
    EXPECT_THAT(odd, ElementsAre(0x34, 0xFE));
}

TEST(Microwire93Eeprom, EraseChipIsEralOnlyAtASupplyThatAllowsIt)
{
    auto master = std::make_shared<ScriptedMicrowire>();
    answerReads(*master, 9);
    Microwire93ChipAccess low(master, Microwire93Type::byName("93C66", 8), 3300);
    EXPECT_EQ(low.geometry().chipEraseTime.count(), 0);
    EXPECT_THROW(low.eraseChip(), std::logic_error);
    Microwire93ChipAccess five(master, Microwire93Type::byName("93C66", 8), 5000);
    EXPECT_EQ(five.geometry().chipEraseTime.count(), 10);
    master->sent.clear();
    five.eraseChip();
    EXPECT_THAT(std::vector<std::string>(master->sent.begin() + 1, master->sent.end()),
                ElementsAre("100110000000", "100100000000", "100000000000"));
}

struct AnswerCase {
    const char *name;
    int dummyAfter; // -1: never
    const char *message;
};

class Microwire93Answers : public testing::TestWithParam<AnswerCase> {};

// Before anything else: a missing part, the wrong organisation, a DO held low.
TEST_P(Microwire93Answers, AreCheckedBeforeTheFirstOperation)
{
    const AnswerCase &c = GetParam();
    auto master = std::make_shared<ScriptedMicrowire>();
    if (c.dummyAfter >= 0)
        answerReads(*master, static_cast<unsigned>(c.dummyAfter));
    Microwire93ChipAccess access(master, Microwire93Type::byName("93C66", 16), 3300);
    uint8_t data[2];
    EXPECT_THAT(messageOf([&] { access.read(0, data, 2); }), HasSubstr(c.message));
    EXPECT_EQ(master->sent.size(), 1u) << "nothing after the probe";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Microwire93Answers,
    testing::Values(AnswerCase{"Missing", -1, "DO never drives a READ's dummy 0"},
                    AnswerCase{"X8Part", 9, "as a 93C56 (x8) or 93C66 (x8) does, but a 93C66 (x16) takes 8"},
                    AnswerCase{"HeldLow", 0, "DO looks held low"}),
    [](const testing::TestParamInfo<AnswerCase> &info) { return std::string(info.param.name); });

TEST(Microwire93Eeprom, APartStillBusyPastItsWriteCycleStopsTheWrite)
{
    auto master = std::make_shared<ScriptedMicrowire>();
    answerReads(*master, 8);
    master->ready = false;
    Microwire93ChipAccess access(master, Microwire93Type::byName("93C56", 16), 3300);
    const uint8_t word[] = {0, 0};
    EXPECT_THAT(messageOf([&] { access.write(0x10, word, 2); }),
                HasSubstr("is still busy 10 ms after writing word 008h"));
    access.restoreProtection();
    EXPECT_EQ(master->sent.back(), "10000000000");
}
