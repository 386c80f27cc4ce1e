#include "SimBusFixture.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

struct Traffic {
    int writes = 0;
    int statusReads = 0;
    int writesOf255 = 0;
};

Traffic trafficOf(const SimulatedAdapter &adapter)
{
    Traffic t;
    for (const SimPortAccess &a : adapter.recorder().accesses()) {
        if (a.kind == SimPortAccess::Kind::Write) {
            ++t.writes;
            t.writesOf255 += a.value == 255;
        } else if (a.address == StatusPort) {
            ++t.statusReads;
        }
    }
    return t;
}

int countStarts(const SimulatedAdapter &adapter)
{
    const auto &events = adapter.recorder().events();
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [](const SimBusEvent &e) { return e.kind == SimBusEvent::Kind::Start; }));
}

class TransactionTest : public SimBusFixture {};

} // namespace

TEST_F(TransactionTest, EachTransactionPutsTheRightBytesOnTheBus)
{
    struct Case {
        const char *chip;
        std::function<uint8_t()> run;
        uint8_t result;
        std::string events;
        int writes;       // line changes, plus the two 255 writes of a read
        int statusReads;
        int writesOf255;
    };
    const std::vector<Case> cases = {
        {"24C08", [] { return ReadByte24C(2, 0x10); }, 0x3C, "S A4+ 10+ S A5+ 3C- P", 115, 12, 2},
        {"24C16", [] { return ReadByte24C(7, 0xFF); }, 0xC3, "S AE+ FF+ S AF+ C3- P", 115, 12, 2},
        {"24C02", [] { return ReadByte24C(0, 0x00); }, 0x81, "S A0+ 00+ S A1+ 81- P", 115, 12, 2},
        {"SDA3546", [] { return ReadByteSda(1, 0x00); }, 0x5A, "S A4+ 00+ S A5+ 5A- P", 115, 12, 2},
        {"SDA3586", [] { return ReadByteSda(3, 0x80); }, 0x0F, "S AC+ 80+ S AD+ 0F- P", 115, 12, 2},
        {"SDA3586", [] { return WriteByteSda(3, 0xFF, 0x55); }, 0, "S AC+ FF+ 55+ P", 89, 3, 0},
        {"SDA3526", [] { return WriteByteSda(0, 0x07, 0xFF); }, 0, "S A0+ 07+ FF+ P", 89, 3, 0},
        {"24C16", [] { return WriteByte24C(5, 0x20, 0x99); }, 0, "S AA+ 20+ 99+ P S AA+ P", 89 + 35, 3 + 1, 0},
        {"24C04", [] { return PollAck(1); }, 0, "S A2+ P", 35, 1, 0},
    };
    for (const Case &c : cases) {
        SimChip *chip = adapter->insertChip(c.chip);
        chip->setWriteCycle(std::chrono::microseconds(0));
        chip->setByte(0x210 % chip->size(), 0x3C);
        chip->setByte(0x7FF % chip->size(), 0xC3);
        chip->setByte(0x100 % chip->size(), 0x5A);
        chip->setByte(0x380 % chip->size(), 0x0F);
        chip->setByte(0x000, 0x81);
        record();
        EXPECT_EQ(c.run(), c.result) << c.events;
        EXPECT_EQ(events(), c.events);
        const Traffic t = trafficOf(*adapter);
        EXPECT_EQ(t.writes, c.writes) << c.events;
        EXPECT_EQ(t.statusReads, c.statusReads) << c.events;
        EXPECT_EQ(t.writesOf255, c.writesOf255) << c.events;
        EXPECT_FALSE(adapter->scl()) << "bus rests with SCL low after " << c.events;
        EXPECT_TRUE(adapter->masterSda()) << "bus rests with SDA released after " << c.events;
    }
}

TEST_F(TransactionTest, WritesLandAtBlockTimes256PlusAddressAndNowhereElse)
{
    struct Case {
        const char *chip;
        std::function<void()> run;
        std::vector<std::pair<std::size_t, uint8_t>> landed;
    };
    const std::vector<Case> cases = {
        {"SDA3586", [] { WriteByteSda(3, 0xFF, 0x55); WriteByteSda(1, 0x02, 0x66); }, {{0x3FF, 0x55}, {0x102, 0x66}}},
        {"24C16", [] { WriteByte24C(5, 0x20, 0x99); WriteByte24C(0, 0x00, 0x00); }, {{0x520, 0x99}, {0x000, 0x00}}},
    };
    for (const Case &c : cases) {
        SimChip *chip = adapter->insertChip(c.chip);
        c.run();
        std::vector<uint8_t> expected(chip->size(), 0xFF);
        for (const auto &[address, value] : c.landed)
            expected[address] = value;
        EXPECT_EQ(chip->memory(), expected) << chip->name();
    }
}

TEST_F(TransactionTest, PollsOnceWhenTheChipAnswersAtOnce)
{
    adapter->insertChip("24C02")->setWriteCycle(std::chrono::microseconds(0));
    record();
    EXPECT_EQ(WriteByte24C(0, 0x10, 0x42), 0);
    EXPECT_EQ(countStarts(*adapter), 2);
}

TEST_F(TransactionTest, PollsThroughTheWriteCycleOfABusyChip)
{
    SimChip *chip = adapter->insertChip("24C16");
    ASSERT_EQ(chip->writeCycle(), std::chrono::microseconds(5000));
    record();
    EXPECT_EQ(WriteByte24C(6, 0x33, 0x42), 0);
    EXPECT_EQ(chip->byteAt(0x633), 0x42);

    // Events: S AC+ 33+ 42+ P, then polls "S AC- P" while busy and a last "S AC+ P".
    const auto &ev = adapter->recorder().events();
    ASSERT_GE(ev.size(), 6u);
    const uint64_t cycleEnd = ev[4].timeUs + 5000;
    int polls = 0;
    for (std::size_t i = 5; i + 2 < ev.size(); i += 3) {
        ASSERT_EQ(ev[i].kind, SimBusEvent::Kind::Start);
        ASSERT_EQ(ev[i + 1].kind, SimBusEvent::Kind::Byte);
        EXPECT_EQ(ev[i + 1].value, 0xAC);
        const bool last = i + 3 == ev.size();
        EXPECT_EQ(ev[i + 1].ack, last ? 0 : 1) << "poll " << polls;
        EXPECT_EQ(ev[i + 1].timeUs >= cycleEnd, last) << "poll " << polls;
        ++polls;
    }
    EXPECT_GT(polls, 20);
    EXPECT_EQ(ReadByte24C(6, 0x33), 0x42);
}

TEST_F(TransactionTest, GivesUpAfterExactlyOneThousandPollsWhenNothingAnswers)
{
    const std::vector<std::pair<const char *, std::function<void()>>> sockets = {
        {"empty socket", [this] { adapter->removeChip(); }},
        {"chip that never acknowledges", [this] { adapter->insertChip("24C16")->setNeverAcknowledge(true); }},
    };
    for (const auto &[name, prepare] : sockets) {
        prepare();
        record();
        EXPECT_EQ(WriteByte24C(0, 0, 0), 1) << name;
        EXPECT_EQ(countStarts(*adapter), 1 + kMaxPolls) << name;
        EXPECT_EQ(trafficOf(*adapter).writes, 89 + 35 * kMaxPolls) << name;
        EXPECT_EQ(ReadByte24C(0, 0), 0xFF) << name;
    }
}

TEST_F(TransactionTest, ReadsTheSensedLineWhenNoChipDrivesIt)
{
    adapter->removeChip();
    record();
    EXPECT_EQ(ReadByte24C(0, 0x10), 0xFF);
    EXPECT_EQ(events(), "S A0- 10- S A1- FF- P");
}

TEST_F(TransactionTest, PortChangeTakesEffectAtTheNextAccess)
{
    adapter->insertChip("24C02")->setByte(0x44, 0x12);
    ASSERT_EQ(ReadByte24C(0, 0x44), 0x12);

    useBase(0x278); // the adapter is still at 0x378: nothing answers at the new port
    record();
    EXPECT_EQ(ReadByte24C(0, 0x44), 0xFF);
    for (const SimPortAccess &a : adapter->recorder().accesses()) {
        const uint16_t expected = a.kind == SimPortAccess::Kind::Read ? 0x279 : (a.address == 0x278 ? 0x278 : 0x27A);
        EXPECT_EQ(a.address, expected);
    }

    adapter->setBase(0x278);
    EXPECT_EQ(ReadByte24C(0, 0x44), 0x12);
}
