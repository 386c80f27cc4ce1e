// The model of the CH341A on its own, fed hand-written packets as the maker's documentation
// describes them.
#include "I2cError.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;
using std::chrono::milliseconds;

class SimCh341aTest : public ::testing::Test {
protected:
    void send(const Bytes &bytes)
    {
        chip.startOut(bytes);
        const auto done = chip.wait(milliseconds(100));
        ASSERT_TRUE(done && !done->in) << "the device did not take the packets";
    }
    // What one IN transfer brings; nothing when it is still waiting after 100 ms.
    std::optional<Bytes> answer(std::size_t length)
    {
        chip.startIn(length);
        const auto done = chip.wait(milliseconds(100));
        if (!done) {
            chip.cancel();
            return std::nullopt;
        }
        return done->data;
    }
    static Bytes poll() { return {0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00}; }
    // Two polls, each in a packet of its own.
    static Bytes twoPolls()
    {
        Bytes two = padded(poll());
        const Bytes second = poll();
        two.insert(two.end(), second.begin(), second.end());
        return two;
    }
    // A packet padded to the endpoint's 32 bytes, as every packet but a transfer's last is.
    static Bytes padded(Bytes packet)
    {
        packet.resize(32, 0x00);
        return packet;
    }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimCh341a chip{bus, SimCh341a::Options{64, std::chrono::microseconds(500)}};
};

} // namespace

TEST_F(SimCh341aTest, RunsEveryDocumentedCommandAndStopsAtEnd)
{
    bus->insertChip(SimChip::create("24C02"))->setByte(0x05, 0x3C);
    send({0xAA, 0x62, 0x74, 0x80, 0xA0, 0x81, 0x05, 0x74, 0x81, 0xA1, 0xC1, 0xC0, 0x75, 0x45, 0x52, 0x00, 0x74});
    EXPECT_EQ(chip.events(), (Events{"speed 400 kHz", "S", "A0+", "05+", "S", "A1+", "r3C+", "rFF-", "P",
                                     "wait 5 us", "wait 2000 us"}));
    const Bytes got = answer(32).value_or(Bytes{});
    ASSERT_EQ(got.size(), 3u) << "one acknowledge and two bytes read";
    EXPECT_EQ(got[0] & 0x80, 0) << "acknowledged";
    EXPECT_EQ(got[1], 0x3C);
    EXPECT_EQ(chip.faults(), std::vector<std::string>{});
    EXPECT_EQ(chip.kilohertz(), 400u);
}

TEST_F(SimCh341aTest, AnsweredAcknowledgesCarryTheRefusalInBitSeven)
{
    send(poll());
    const Bytes got = answer(32).value_or(Bytes{});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0] & 0x80, 0x80) << "nobody in the socket";
}

TEST_F(SimCh341aTest, EachPacketAnswersInItsOwnInPacketAndATransferEndsAtAShortOne)
{
    // Two packets, one answer byte each: a 32-byte IN transfer gets only the first.
    send(twoPolls());
    EXPECT_EQ(chip.outPackets(), 2u);
    EXPECT_EQ(answer(32), Bytes{0x95});
    EXPECT_EQ(answer(32), Bytes{0x95});
    EXPECT_EQ(chip.inPackets(), 2u);
    EXPECT_EQ(answer(32), std::nullopt) << "nothing left: the transfer waits";
}

TEST_F(SimCh341aTest, AFullAnswerPacketLeavesATransferWaitingForMore)
{
    send({0xAA, 0xE0, 0x00}); // 32 bytes in: one full IN packet
    EXPECT_EQ(answer(64), std::nullopt);
}

TEST_F(SimCh341aTest, HoldingOneAnswerItTakesNoPacketUntilTheHostReadsIt)
{
    SimCh341a one(bus, SimCh341a::Options{1, std::chrono::microseconds(500)});
    one.startOut(twoPolls());
    EXPECT_EQ(one.wait(milliseconds(100)), std::nullopt) << "the OUT cannot complete";
    EXPECT_EQ(one.outPackets(), 1u);
    one.startIn(32);
    const auto first = one.wait(milliseconds(100));
    ASSERT_TRUE(first && first->in);
    const auto second = one.wait(milliseconds(100));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->in) << "with the answer read, the second packet ran";
    EXPECT_EQ(one.outPackets(), 2u);
}

TEST_F(SimCh341aTest, TransfersUnderWayTogetherWaitTheirLatencyTogether)
{
    SimCh341a slow(bus, SimCh341a::Options{1, milliseconds(1)});
    // 32 bytes read at 20 kHz: 288 clocks of 50 us, 14.4 ms on the bus.
    const Bytes read = {0xAA, 0x60, 0xE0, 0x00};
    auto exchange = [&](bool inFirst) {
        const auto start = slow.elapsed();
        if (inFirst)
            slow.startIn(32);
        slow.startOut(read);
        EXPECT_TRUE(slow.wait(milliseconds(100)));
        if (!inFirst)
            slow.startIn(32);
        EXPECT_TRUE(slow.wait(milliseconds(100)));
        return (slow.elapsed() - start).count();
    };
    EXPECT_EQ(exchange(true), 1000 + 14400);
    EXPECT_EQ(exchange(false), 1000 + 14400 + 1000) << "an IN started after the OUT completed pays again";
    slow.startIn(32);
    slow.startOut(read);
    EXPECT_EQ(slow.wait(milliseconds(10)), std::nullopt) << "the bus takes its time";
    EXPECT_TRUE(slow.wait(milliseconds(10)));
}

TEST_F(SimCh341aTest, AStalledDeviceTakesNothingMore)
{
    chip.stallAfter(1);
    chip.startOut(twoPolls());
    chip.startIn(32);
    EXPECT_TRUE(chip.wait(milliseconds(100))) << "the first packet's answer";
    EXPECT_EQ(chip.wait(milliseconds(100)), std::nullopt);
    EXPECT_EQ(chip.outPackets(), 1u);
}

TEST_F(SimCh341aTest, MisuseARealChipWouldNotSurviveIsListed)
{
    struct Case {
        Bytes packet;
        const char *fault;
    };
    const std::vector<Case> cases = {
        {{0x55, 0x74, 0x00}, "not a stream command"},
        {{0xAA, 0x83, 0x01, 0x02}, "past the end of its packet"},
        {{0xAA, 0x74, 0x80, 0xA1, 0xC1, 0x75, 0x00}, "STOP after an acknowledged read byte"},
        {{0xAA, 0x74, 0x80, 0xA1, 0xC1, 0x74, 0x00}, "START after an acknowledged read byte"},
        {{0xAA, 0x30, 0x00}, "unknown stream command 30"},
        {{0xAA, 0xE1, 0xC0, 0x00}, "IN of 33 bytes"},
        {{0xAA, 0xE0, 0xC0, 0x00}, "33 answer bytes from one packet"},
    };
    for (const Case &c : cases) {
        SimCh341a fresh(bus);
        fresh.takePacket(c.packet.data(), c.packet.size());
        ASSERT_FALSE(fresh.faults().empty()) << c.fault;
        EXPECT_THAT(fresh.faults().front(), ::testing::HasSubstr(c.fault));
    }
}
