// The model of the CH341A's SPI side, driven packet by packet as the maker documents the
// commands: its pins, its bit order, its clock and how little it holds.
#include "RecordingSpiTarget.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

class SimCh341aSpiTest : public ::testing::Test {
protected:
    SimCh341aSpiTest() { far.spi().insert(chip); }

    bool send(const Bytes &packet) { return far.takePacket(packet.data(), packet.size()); }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimCh341a far{bus};
    std::shared_ptr<RecordingSpiTarget> chip = std::make_shared<RecordingSpiTarget>();
};

} // namespace

TEST_F(SimCh341aSpiTest, ChipSelectLeftAsAnInputSelectsNothing)
{
    send({0xAB, 0x80 | 0x36, 0x20});
    EXPECT_FALSE(far.spi().selected());
    send({0xA8, 0x12});
    EXPECT_EQ(far.takeAnswer(), Bytes{0xFF});
    EXPECT_TRUE(chip->frames.empty());
    EXPECT_FALSE(far.spi().faults().empty());
}

TEST_F(SimCh341aSpiTest, ACommandAfterEndInTheSamePacketIsLost)
{
    send({0xAB, 0x80 | 0x37, 0x20, 0x40 | 0x3F});
    send({0xAB, 0x80 | 0x36, 0x20});
    EXPECT_FALSE(far.spi().selected());
    send({0xAB, 0x40 | 0x3F, 0x80 | 0x36, 0x20});
    EXPECT_TRUE(far.spi().selected());
}

// The output latch reads 0 at power-up, so directions set before levels pull chip select low.
TEST_F(SimCh341aSpiTest, DirectionsBeforeLevelsSelectTheChipAtOnce)
{
    send({0xAB, 0x40 | 0x3F, 0x20});
    EXPECT_EQ(chip->frames.size(), 1u);
}

TEST_F(SimCh341aSpiTest, BytesAreClockedLeastSignificantBitFirstAtTheByteTime)
{
    send({0xAB, 0x80 | 0x37, 0x40 | 0x3F, 0x80 | 0x36, 0x20});
    const auto start = far.elapsed();
    Bytes packet(32, 0x00);
    packet[0] = 0xA8;
    packet[1] = 0x01;
    packet[2] = 0xC0;
    send(packet);
    ASSERT_EQ(chip->frames.size(), 1u);
    EXPECT_EQ(chip->frames[0].mosi[0], 0x80);
    EXPECT_EQ(chip->frames[0].mosi[1], 0x03);
    const Bytes answer = *far.takeAnswer();
    ASSERT_EQ(answer.size(), 31u);
    EXPECT_EQ(answer[0], 0x80) << "the chip's 01, its last bit in first, lands in bit 7";
    EXPECT_EQ(answer[1], 0x01);
    EXPECT_EQ(far.elapsed() - start, std::chrono::duration_cast<std::chrono::microseconds>(31 * 14700ns));
    EXPECT_TRUE(far.spi().faults().empty());
}

TEST_F(SimCh341aSpiTest, PinWaitsPassOnTheDeviceAndTheChipsClock)
{
    const auto start = far.elapsed();
    send({0xAB, 0xC0 | 63, 0xC0 | 10, 0x20, 0xC0 | 63});
    send({0xAB, 0x80 | 0x37, 0x40 | 0x3F, 0x80 | 0x36, 0x20});
    // Each pin command takes the step time, 1 us.
    EXPECT_EQ(far.elapsed() - start, 76us);
    EXPECT_EQ(chip->frames.at(0).selectedAt, 76us);
}

TEST_F(SimCh341aSpiTest, ItHoldsOneUnreadAnswerAndTakesNoPacketPastIt)
{
    send({0xAB, 0x80 | 0x37, 0x40 | 0x3F, 0x80 | 0x36, 0x20});
    EXPECT_TRUE(send({0xA8, 0x01}));
    EXPECT_FALSE(send({0xA8, 0x02}));
    EXPECT_FALSE(send({0xAB, 0x80 | 0x37, 0x20})) << "packets run in order, so a pin packet waits too";
    EXPECT_TRUE(far.takeAnswer());
    EXPECT_TRUE(send({0xA8, 0x02}));
}
