// Whole images through the CH341A master and the model of the chip, what a refusal looks like,
// and how many USB round trips each kind of operation costs.
#include "Ch341aFixture.h"

#include <functional>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::microseconds;

class Ch341aTransferTest : public Ch341aFixture {
protected:
    Bytes addressed(const EepromType &type, uint32_t address, Bytes data = {})
    {
        const uint32_t word = type.wordAddress(address);
        Bytes message;
        if (type.addressBytes == 2)
            message.push_back(static_cast<uint8_t>(word >> 8));
        message.push_back(static_cast<uint8_t>(word));
        message.insert(message.end(), data.begin(), data.end());
        return message;
    }

    // A page write, retried while the chip is still busy with the one before.
    void writePage(const EepromType &type, uint32_t address, const Bytes &data)
    {
        microseconds deadline{0};
        for (;;) {
            try {
                write(type.busAddress(address), addressed(type, address, data));
                return;
            } catch (const NoAcknowledge &) {
                if (deadline.count() == 0)
                    deadline = master.elapsed() + 2 * type.writeCycle;
                ASSERT_LT(master.elapsed(), deadline) << "the chip never came back";
                master.pause(microseconds(100));
            }
        }
    }

    void writeImage(const EepromType &type, const Bytes &image)
    {
        for (uint32_t address = 0; address < image.size(); address += type.pageSize) {
            writePage(type, address, Bytes(image.begin() + address, image.begin() + address + type.pageSize));
            if (HasFatalFailure())
                return;
        }
        master.pause(type.writeCycle);
    }

    Bytes readImage(const EepromType &type)
    {
        Bytes image;
        for (uint32_t address = 0; address < type.size; address += type.blockSize()) {
            const uint32_t length = std::min(type.size, type.blockSize());
            const Bytes block = read(type.busAddress(address), addressed(type, address), length);
            image.insert(image.end(), block.begin(), block.end());
        }
        return image;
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

class ImageRoundTrip : public Ch341aTransferTest, public ::testing::WithParamInterface<const char *> {};

} // namespace

TEST_P(ImageRoundTrip, ARandomImageWrittenPageByPageReadsBackWhole)
{
    const EepromType &type = EepromTypes::byName(GetParam());
    SimChip &socket = insert(GetParam());
    const Bytes image = randomImage(type.size, type.size);
    writeImage(type, image);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(socket.memory(), image) << "as written";
    EXPECT_EQ(socket.writeCycles(), type.size / type.pageSize);
    EXPECT_EQ(readImage(type), image) << "as read";
}

// One address byte with block bits, two address bytes, two address bytes with block bits.
INSTANTIATE_TEST_SUITE_P(Sizes, ImageRoundTrip, ::testing::Values("24C16", "24C256", "24CM02"));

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
    insert("24C16").fill(0x00);
    // Eleven polls: their 33 command bytes take more than one packet, so the first
    // answer packet is short and the master has to come back for the rest.
    std::vector<I2cMessage> polls(11, I2cMessage{0x50, false, nullptr, 0});
    const unsigned before = master.roundTrips();
    master.transfer(polls.data(), polls.size());
    EXPECT_EQ(master.roundTrips() - before, 2u);
    EXPECT_EQ(chip->inTransfers(), 2u);
}

TEST_F(Ch341aTransferTest, TimePassesOnTheChipsClockAtTheChosenRate)
{
    insert("24C16");
    auto blockReadUs = [&](Ch341aMaster::Speed speed) {
        master.setSpeed(speed);
        const auto start = master.elapsed();
        read(0x50, {0x00}, 256);
        return (master.elapsed() - start).count();
    };
    // 259 bytes of nine clocks, two USB transfers of the model's fixed cost, START and STOPs.
    const auto usb = static_cast<long>(2 * chip->options().transferLatency.count());
    EXPECT_NEAR(blockReadUs(Ch341aMaster::Speed::Khz100) - usb, 259 * 90, 50);
    EXPECT_NEAR(blockReadUs(Ch341aMaster::Speed::Khz400) - usb, 259 * 22.5, 20);
    EXPECT_NEAR(blockReadUs(Ch341aMaster::Speed::Khz20) - usb, 259 * 450, 250);
}
