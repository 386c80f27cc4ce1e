// Whole images through the CH341A master and the model of the chip, what a refusal looks like,
// and how many USB round trips each kind of operation costs.
#include "Ch341aFixture.h"
#include "EepromProtocol.h"

#include <functional>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::microseconds;

class Ch341aTransferTest : public Ch341aFixture {
protected:
    // The adapter drains what an earlier run left at the first transfer; cases that count
    // transfers start after it.
    void settle()
    {
        insert("24C16");
        write(0x50, {});
    }
};

Bytes randomImage(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes image(size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(random());
    return image;
}

struct RoundTrip {
    const char *chip;
    bool byteMode;
};

void PrintTo(const RoundTrip &run, std::ostream *out)
{
    *out << run.chip << (run.byteMode ? " byte by byte" : " page by page");
}

class ImageRoundTrip : public Ch341aTransferTest, public ::testing::WithParamInterface<RoundTrip> {};

} // namespace

// The model holds one unread answer, the least a real chip may: every exchange has to read
// while it sends.
TEST_P(ImageRoundTrip, ARandomImageWrittenThroughTheProtocolReadsBackWhole)
{
    const RoundTrip run = GetParam();
    ASSERT_EQ(chip->options().heldAnswers, 1u);
    const EepromType &type = EepromTypes::byName(run.chip);
    SimChip &socket = insert(run.chip);
    EepromProtocol protocol(master, type);
    const Bytes image = randomImage(type.size, type.size);
    const uint32_t step = run.byteMode ? 1 : type.pageSize;
    const unsigned before = master.roundTrips();
    for (uint32_t address = 0; address < type.size; address += step)
        protocol.write(address, image.data() + address, step);
    EXPECT_EQ(socket.memory(), image) << "as written";
    EXPECT_EQ(socket.writeCycles(), type.size / step);
    EXPECT_EQ(master.roundTrips() - before, type.size / step) << "one round trip a write, its wait included";
    Bytes back(type.size);
    if (run.byteMode) {
        for (uint32_t address = 0; address < type.size; ++address)
            protocol.read(address, back.data() + address, 1);
    } else {
        protocol.read(0, back.data(), back.size());
    }
    EXPECT_EQ(back, image) << "as read";
}

// One address byte, one with block bits, two address bytes, two with block bits.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageRoundTrip,
                         ::testing::Values(RoundTrip{"24C02", false}, RoundTrip{"24C02", true},
                                           RoundTrip{"24C16", false}, RoundTrip{"24C16", true},
                                           RoundTrip{"24C256", false}, RoundTrip{"24CM02", false}));

TEST_F(Ch341aTransferTest, APageWriteWaitsForTheWriteCycleOnTheAdapterAndPollsInTheSameExchange)
{
    SimChip &socket = insert("24C256");
    EepromProtocol protocol(master, EepromTypes::byName("24C256"));
    write(0x50, {});
    chip->clearEvents();
    const Bytes page(64, 0x3C);
    const unsigned before = master.roundTrips();
    protocol.write(0x40, page.data(), page.size());
    EXPECT_EQ(master.roundTrips() - before, 1u);
    const auto &events = chip->events();
    const auto stop = std::find(events.begin(), events.end(), "P");
    ASSERT_NE(stop, events.end());
    EXPECT_EQ(std::vector<std::string>(stop, events.end()), (std::vector<std::string>{"P", "wait 5000 us", "S", "A0+", "00+", "40+", "P"}));
    EXPECT_EQ(socket.byteAt(0x7F), 0x3C);
}

TEST_F(Ch341aTransferTest, AChipSlowerThanItsDatasheetIsPolledAgainAndOneThatNeverEndsIsReported)
{
    SimChip &socket = insert("24C16");
    const EepromType &type = EepromTypes::byName("24C16");
    EepromProtocol protocol(master, type);
    const uint8_t value = 0xA5;
    socket.setWriteCycle(type.writeCycle * 3);
    const unsigned before = master.roundTrips();
    protocol.write(0x10, &value, 1);
    EXPECT_GT(master.roundTrips() - before, 1u) << "polled again from the host";
    EXPECT_EQ(socket.byteAt(0x10), 0xA5);

    socket.setWriteCycle(std::chrono::seconds(1));
    const auto start = master.elapsed();
    try {
        protocol.write(0x11, &value, 1);
        ADD_FAILURE() << "a chip that never came back was taken as written";
    } catch (const NoAcknowledge &refused) {
        EXPECT_THAT(refused.what(), ::testing::HasSubstr("still 20 ms after a write"));
    }
    const auto spent = master.elapsed() - start;
    EXPECT_GE(spent, protocol.pollDeadline());
    EXPECT_LT(spent, protocol.pollDeadline() + std::chrono::milliseconds(5)) << "the deadline counts from the write";
}

TEST_F(Ch341aTransferTest, AnswersLeftByAnEarlierRunAreDrainedBeforeTheFirstTransfer)
{
    insert("24C16").setByte(0x10, 0x42);
    // A run killed after sending a poll whose answer it never read.
    const Bytes poll = {0xAA, 0x74, 0x80, 0xA0, 0x75, 0x00};
    ASSERT_TRUE(chip->takePacket(poll.data(), poll.size()));
    EXPECT_EQ(read(0x50, {0x10}, 1), Bytes{0x42});
}

TEST_F(Ch341aTransferTest, A64KbReadAt20KhzGetsTheTimeItNeedsOnTheBus)
{
    SimChip &socket = insert("24CM02");
    for (uint32_t a = 0; a < 65536; ++a)
        socket.setByte(a, static_cast<uint8_t>(a ^ a >> 8));
    master.setSpeed(Ch341aI2cMaster::Speed::Khz20);
    const auto start = master.elapsed();
    const Bytes block = read(0x50, {0x00, 0x00}, 65536);
    EXPECT_GT(master.elapsed() - start, std::chrono::seconds(29)) << "65,540 bytes of nine clocks at 20 kHz";
    for (uint32_t a = 0; a < 65536; ++a)
        ASSERT_EQ(block[a], static_cast<uint8_t>(a ^ a >> 8)) << a;
}

TEST_F(Ch341aTransferTest, AStalledAdapterIsAnErrorWithItsRemedyAfterTheTimeout)
{
    settle();
    chip->stallAfter(1);
    const auto start = master.elapsed();
    try {
        read(0x50, {0x00}, 256);
        ADD_FAILURE() << "a stalled adapter delivered a read";
    } catch (const NoAcknowledge &) {
        ADD_FAILURE() << "a stalled adapter reported as a refusal";
    } catch (const I2cError &error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("did not answer within"));
        EXPECT_THAT(error.what(), ::testing::HasSubstr("plug it in again"));
    }
    EXPECT_LT(master.elapsed() - start, std::chrono::seconds(2));
}

TEST_F(Ch341aTransferTest, AnEmptySocketRefusesEveryKindOfMessageAndTheBusStillStops)
{
    Bytes room(4, 0x11);
    I2cMessage plainRead{0x50, true, room.data(), room.size()};
    const std::vector<std::function<void()>> operations = {
        [&] { write(0x50, {}); },
        [&] { write(0x51, {0x00, 0x12}); },
        [&] { read(0x52, {0x00}, 1); },
        [&] { master.transfer(&plainRead, 1); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        chip->clearEvents();
        try {
            operations[i]();
            ADD_FAILURE() << "operation " << i << " went through";
        } catch (const NoAcknowledge &refused) {
            EXPECT_EQ(refused.address(), i == 3 ? 0x50 : 0x50 + i) << i;
        }
        ASSERT_FALSE(chip->events().empty());
        EXPECT_EQ(chip->events().back(), "P") << i;
    }
    EXPECT_EQ(room, Bytes(4, 0x11)) << "a refused read delivers nothing";
}

TEST_F(Ch341aTransferTest, AChipInItsWriteCycleRefusesUntilTheCycleEnds)
{
    SimChip &socket = insert("24C16");
    write(0x50, {0x00, 0xAB});
    EXPECT_THROW(write(0x50, {}), NoAcknowledge);
    EXPECT_THROW(read(0x50, {0x00}, 1), NoAcknowledge);
    master.pause(socket.writeCycle());
    EXPECT_NO_THROW(write(0x50, {}));
    EXPECT_EQ(read(0x50, {0x00}, 1), Bytes{0xAB});
}

TEST_F(Ch341aTransferTest, EachOperationCostsOneRoundTrip)
{
    struct Case {
        const char *name;
        const char *type;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"poll", "24C16", [this] { write(0x50, {}); }},
        {"random read", "24C16", [this] { read(0x53, {0x10}, 1); }},
        {"block read", "24C16", [this] { read(0x57, {0x00}, 256); }},
        {"page write", "24C16", [this] { write(0x50, Bytes(17, 0x42)); }},
        {"random read, two address bytes", "24C256", [this] { read(0x50, {0x7F, 0xFF}, 1); }},
        {"page write over three packets", "24C256", [this] { write(0x50, Bytes(66, 0x42)); }},
        {"64 KB read", "24CM02", [this] { read(0x52, {0x00, 0x00}, 65536); }},
    };
    settle();
    for (const Case &c : cases) {
        insert(c.type);
        const unsigned before = master.roundTrips();
        const unsigned inBefore = chip->inTransfers();
        c.run();
        EXPECT_EQ(master.roundTrips() - before, 1u) << c.name;
        EXPECT_EQ(chip->inTransfers() - inBefore, 1u) << c.name;
    }
}

TEST_F(Ch341aTransferTest, AnAnswerSplitByAShortPacketTakesAnotherInTransferAndIsCounted)
{
    settle();
    // Eleven polls: their 33 command bytes take more than one packet, so the first
    // answer packet is short and the master has to come back for the rest.
    std::vector<I2cMessage> polls(11, I2cMessage{0x50, false, nullptr, 0});
    const unsigned before = master.roundTrips();
    const unsigned inBefore = chip->inTransfers();
    master.transfer(polls.data(), polls.size());
    EXPECT_EQ(master.roundTrips() - before, 2u);
    EXPECT_EQ(chip->inTransfers() - inBefore, 2u);
}

TEST_F(Ch341aTransferTest, TimePassesOnTheChipsClockAtTheChosenRate)
{
    settle();
    auto blockReadUs = [&](Ch341aI2cMaster::Speed speed) {
        master.setSpeed(speed);
        const auto start = master.elapsed();
        read(0x50, {0x00}, 256);
        return (master.elapsed() - start).count();
    };
    // 259 bytes of nine clocks, START and STOPs, and one USB latency: the IN waits while the
    // OUT goes.
    const auto usb = static_cast<long>(chip->options().transferLatency.count());
    EXPECT_NEAR(blockReadUs(Ch341aI2cMaster::Speed::Khz100) - usb, 259 * 90, 50);
    EXPECT_NEAR(blockReadUs(Ch341aI2cMaster::Speed::Khz400) - usb, 259 * 22.5, 20);
    EXPECT_NEAR(blockReadUs(Ch341aI2cMaster::Speed::Khz20) - usb, 259 * 450 + 20, 250) << "with the settling waits";
}
