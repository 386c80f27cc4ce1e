// The bytes the master puts on the wire, checked one by one, and what the model of the chip did
// on the bus with them.
#include "Ch341aFixture.h"
#include "Ch341aUsb.h"

#include <numeric>

namespace {

using Bytes = std::vector<uint8_t>;
using Events = std::vector<std::string>;

// A non-final packet: its commands, END, and padding to the packet size.
Bytes packet(Bytes commands)
{
    commands.push_back(0x00);
    commands.resize(Ch341aUsb::kPacketSize, 0x00);
    return commands;
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes counting(uint8_t first, std::size_t count)
{
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

class Ch341aEncodingTest : public Ch341aFixture {
protected:
    void SetUp() override
    {
        insert("24C16").fill(0x5A);
        write(0x50, {}); // sends the speed, so the cases below start from a configured chip
        wire->sent.clear();
        chip->clearEvents();
        outPackets = chip->outPackets();
        inPackets = chip->inPackets();
        inTransfers = chip->inTransfers();
    }

    unsigned outPackets = 0;
    unsigned inPackets = 0;
    unsigned inTransfers = 0;
};

} // namespace

TEST_F(Ch341aEncodingTest, TheFirstTransferCarriesTheSpeedInAPacketOfItsOwnAndLaterOnesDoNot)
{
    Ch341aI2cMaster fresh(wire, Ch341aI2cMaster::Speed::Khz400);
    I2cMessage poll{0x50, false, nullptr, 0};
    fresh.transfer(&poll, 1);
    fresh.transfer(&poll, 1);
    fresh.setSpeed(Ch341aI2cMaster::Speed::Khz20);
    fresh.transfer(&poll, 1);
    ASSERT_EQ(wire->sent.size(), 3u);
    EXPECT_EQ(wire->sent[0], joined({packet({0xAA, 0x62}), {0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00}}));
    EXPECT_EQ(wire->sent[1], (Bytes{0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00}));
    // At 20 kHz two waits of 10 us settle the bus before the START, as the maker's library does.
    EXPECT_EQ(wire->sent[2], joined({packet({0xAA, 0x60}), {0xAA, 0x4A, 0x4A, 0x74, 0x80, 0xA0, 0x75, 0x00}}));
    EXPECT_EQ(chip->kilohertz(), 20u);
}

TEST_F(Ch341aEncodingTest, ARandomReadIsOnePacketWithTheLastByteOfEachMessageChecked)
{
    bus->chip()->setByte(0x310, 0xC3);
    EXPECT_EQ(read(0x53, {0x10}, 1), Bytes{0xC3});
    ASSERT_EQ(wire->sent.size(), 1u);
    EXPECT_EQ(wire->sent[0], (Bytes{0xAA, 0x74, 0x81, 0xA6, 0x80, 0x10, 0x74, 0x80, 0xA7, 0xC0, 0x75, 0x00}));
    EXPECT_EQ(chip->events(), (Events{"S", "A6+", "10+", "S", "A7+", "rC3-", "P"}));
}

TEST_F(Ch341aEncodingTest, AShortWriteSendsAllButItsLastByteInOneCommand)
{
    write(0x50, {0x20, 1, 2, 3});
    ASSERT_EQ(wire->sent.size(), 1u);
    EXPECT_EQ(wire->sent[0], (Bytes{0xAA, 0x74, 0x84, 0xA0, 0x20, 0x01, 0x02, 0x80, 0x03, 0x75, 0x00}));
    EXPECT_EQ(chip->events(), (Events{"S", "A0+", "20+", "01+", "02+", "03+", "P"}));
    EXPECT_EQ(bus->chip()->byteAt(0x22), 3);
}

TEST_F(Ch341aEncodingTest, ALongerReadFillsTheFirstPacketsAnswerAndAcknowledgesAllButTheLastByte)
{
    SimChip &chip24 = insert("24C256");
    for (std::size_t a = 0; a < chip24.size(); ++a)
        chip24.setByte(a, static_cast<uint8_t>(a));
    EXPECT_EQ(read(0x50, {0x01, 0x00}, 40), counting(0x00, 40));
    ASSERT_EQ(wire->sent.size(), 1u);
    // Two acknowledges and 30 data bytes make the first answer packet full, so the answer ends
    // only at the second, short one.
    EXPECT_EQ(wire->sent[0], joined({packet({0xAA, 0x74, 0x82, 0xA0, 0x01, 0x80, 0x00, 0x74, 0x80, 0xA1, 0xDE}),
                                     {0xAA, 0xC9, 0xC0, 0x75, 0x00}}));
    const Events &events = chip->events();
    ASSERT_EQ(events.size(), 47u);
    EXPECT_EQ(events[6], "r00+");
    EXPECT_EQ(events[44], "r26+");
    EXPECT_EQ(events[45], "r27-");
    EXPECT_EQ(events[46], "P");
    EXPECT_EQ(chip->inPackets() - inPackets, 2u);
    EXPECT_EQ(chip->inTransfers() - inTransfers, 1u);
}

TEST_F(Ch341aEncodingTest, AWriteCrossingPacketsKeepsTheBusOpenAcrossThem)
{
    insert("24C256");
    Bytes message = joined({{0x00, 0x40}, counting(0x80, 64)});
    write(0x50, message);
    ASSERT_EQ(wire->sent.size(), 1u);
    const Bytes all = joined({{0xA0}, message});
    auto slice = [&](std::size_t from, std::size_t count) {
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(from + count));
    };
    EXPECT_EQ(wire->sent[0], joined({packet(joined({{0xAA, 0x74, 0x9C}, slice(0, 28)})),
                                     packet(joined({{0xAA, 0x9D}, slice(28, 29)})),
                                     {0xAA, 0x89}, slice(57, 9), {0x80, 0xBF, 0x75, 0x00}}));
    const Events &events = chip->events();
    ASSERT_EQ(events.size(), 69u);
    EXPECT_EQ(events.front(), "S");
    EXPECT_EQ(events.back(), "P");
    EXPECT_EQ(std::count(events.begin(), events.end(), "S"), 1) << "no START between the packets";
    for (uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(bus->chip()->byteAt(0x40 + i), 0x80 + i);
    EXPECT_EQ(chip->outPackets() - outPackets, 3u);
    EXPECT_EQ(chip->inPackets() - inPackets, 1u);
}
