// The model of the CH341A on its own, fed hand-written packets as the maker's documentation
// describes them.
#include "I2cError.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;
using std::chrono::milliseconds;

class SimCh341aTest : public ::testing::Test {
protected:
    void send(Bytes bytes) { chip.bulkOut(bytes.data(), bytes.size(), milliseconds(100)); }
    Bytes answer(std::size_t length)
    {
        Bytes bytes(length);
        bytes.resize(chip.bulkIn(bytes.data(), bytes.size(), milliseconds(100)));
        return bytes;
    }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimCh341a chip{bus};
};

} // namespace

TEST_F(SimCh341aTest, RunsEveryDocumentedCommandAndStopsAtEnd)
{
    bus->insertChip(SimChip::create("24C02"))->setByte(0x05, 0x3C);
    send({0xAA, 0x62, 0x74, 0x80, 0xA0, 0x81, 0x05, 0x74, 0x81, 0xA1, 0xC1, 0xC0, 0x75, 0x45, 0x52, 0x00, 0x74});
    EXPECT_EQ(chip.events(), (Events{"speed 400 kHz", "S", "A0+", "05+", "S", "A1+", "r3C+", "rFF-", "P",
                                     "wait 5 us", "wait 2000 us"}));
    const Bytes got = answer(32);
    ASSERT_EQ(got.size(), 3u) << "one acknowledge and two bytes read";
    EXPECT_EQ(got[0] & 0x80, 0) << "acknowledged";
    EXPECT_EQ(got[1], 0x3C);
    EXPECT_EQ(chip.faults(), std::vector<std::string>{});
    EXPECT_EQ(chip.kilohertz(), 400u);
}

TEST_F(SimCh341aTest, AnsweredAcknowledgesCarryTheRefusalInBitSeven)
{
    send({0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00});
    const Bytes got = answer(32);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0] & 0x80, 0x80) << "nobody in the socket";
}

TEST_F(SimCh341aTest, EachPacketAnswersInItsOwnInPacketAndATransferEndsAtAShortOne)
{
    // Two packets, one answer byte each: a 32-byte IN transfer gets only the first.
    Bytes two(32, 0x00);
    const Bytes poll = {0xAA, 0x74, 0x80, 0xA0, 0x75};
    std::copy(poll.begin(), poll.end(), two.begin());
    two.insert(two.end(), poll.begin(), poll.end());
    send(two);
    EXPECT_EQ(chip.outPackets(), 2u);
    EXPECT_EQ(answer(32).size(), 1u);
    EXPECT_EQ(answer(32).size(), 1u);
    EXPECT_EQ(chip.inPackets(), 2u);
    EXPECT_THROW(answer(32), I2cError) << "nothing left: the transfer times out";
}

TEST_F(SimCh341aTest, AFullAnswerPacketLeavesATransferWaitingForMore)
{
    send({0xAA, 0xE0, 0x00}); // 32 bytes in: one full IN packet
    EXPECT_THROW(answer(64), I2cError);
}

TEST_F(SimCh341aTest, MisuseARealChipWouldNotSurviveIsListed)
{
    struct Case {
        Bytes packet;
        const char *fault;
    };
    const std::vector<Case> cases = {
        {{0xA8, 0x74, 0x00}, "not the I2C stream command"},
        {{0xAA, 0x83, 0x01, 0x02}, "past the end of its packet"},
        {{0xAA, 0x74, 0x80, 0xA1, 0xC1, 0x75, 0x00}, "STOP after an acknowledged read byte"},
        {{0xAA, 0x74, 0x80, 0xA1, 0xC1, 0x74, 0x00}, "START after an acknowledged read byte"},
        {{0xAA, 0x30, 0x00}, "unknown stream command 30"},
        {{0xAA, 0xE1, 0xC0, 0x00}, "IN of 33 bytes"},
        {{0xAA, 0xE0, 0xC0, 0x00}, "33 answer bytes from one packet"},
    };
    for (const Case &c : cases) {
        SimCh341a fresh(bus);
        fresh.bulkOut(c.packet.data(), c.packet.size(), milliseconds(100));
        ASSERT_FALSE(fresh.faults().empty()) << c.fault;
        EXPECT_THAT(fresh.faults().front(), ::testing::HasSubstr(c.fault));
    }
}
