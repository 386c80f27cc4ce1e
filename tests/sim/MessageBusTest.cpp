#include "I2cError.h"
#include "SimByteBus.h"
#include "SimI2cMaster.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class MessageBusTest : public ::testing::Test {
protected:
    SimChip &insert(const char *name)
    {
        return *bus->insertChip(SimChip::create(name));
    }
    void write(uint16_t address, std::vector<uint8_t> bytes)
    {
        I2cMessage message{address, false, bytes.data(), bytes.size()};
        master.transfer(&message, 1);
    }
    std::vector<uint8_t> read(uint16_t address, std::vector<uint8_t> word, std::size_t count)
    {
        std::vector<uint8_t> bytes(count);
        I2cMessage messages[] = {{address, false, word.data(), word.size()},
                                 {address, true, bytes.data(), bytes.size()}};
        master.transfer(messages, 2);
        return bytes;
    }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimI2cMaster master{bus};
};

} // namespace

TEST_F(MessageBusTest, TwoAddressBytesAndBlockBitsReachEveryByte)
{
    // 24CM02: 64 KB behind each of the addresses 0x50 to 0x53, two word-address bytes.
    SimChip &chip = insert("24CM02");
    chip.setWriteCycle(std::chrono::microseconds(0));
    write(0x53, {0xFF, 0xFE, 0x11, 0x22});
    EXPECT_EQ(chip.byteAt(0x3FFFE), 0x11);
    EXPECT_EQ(chip.byteAt(0x3FFFF), 0x22);
    EXPECT_EQ(read(0x52, {0x00, 0x10}, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    chip.setByte(0x20010, 0x5A);
    EXPECT_EQ(read(0x52, {0x00, 0x10}, 1), std::vector<uint8_t>{0x5A});
    EXPECT_THROW(read(0x54, {0x00, 0x00}, 1), NoAcknowledge);
}

TEST_F(MessageBusTest, APageWriteRollsOverInsideItsPageAndStartsAWriteCycle)
{
    SimChip &chip = insert("24C256"); // 64-byte pages, 5 ms cycle
    write(0x50, {0x00, 0x3E, 1, 2, 3});
    EXPECT_EQ(chip.byteAt(0x3E), 1);
    EXPECT_EQ(chip.byteAt(0x3F), 2);
    EXPECT_EQ(chip.byteAt(0x00), 3) << "the third byte wraps to the start of the page";
    EXPECT_EQ(chip.byteAt(0x40), 0xFF);
    EXPECT_EQ(chip.writeCycles(), 1u);

    EXPECT_THROW(write(0x50, {}), NoAcknowledge) << "busy during the write cycle";
    master.pause(std::chrono::milliseconds(5));
    EXPECT_NO_THROW(write(0x50, {}));
}

TEST_F(MessageBusTest, AnEmptySocketRefusesAndReadsOnlyStopTheBus)
{
    EXPECT_THROW(write(0x50, {0x00}), NoAcknowledge);
    SimChip &chip = insert("24C16");
    chip.fill(0x00);
    EXPECT_EQ(read(0x57, {0xFF}, 3), (std::vector<uint8_t>{0x00, 0x00, 0x00}));
    EXPECT_EQ(chip.writeCycles(), 0u) << "setting the word address writes nothing";
}

// Cut off after 3 + 20 bytes (control byte, word address, 20 data bytes): the STOP of the
// aborted transfer makes the chip keep the 20 bytes it took; later transfers fail too.
TEST_F(MessageBusTest, AnAdapterFailingMidTransferLeavesHalfAPage)
{
    SimChip &chip = insert("24C256");
    chip.fill(0x00);
    std::vector<uint8_t> page(2 + 64, 0x5A);
    page[0] = 0x00;
    page[1] = 0x40;
    master.failAfter(23);
    EXPECT_THROW(write(0x50, page), I2cError);
    EXPECT_EQ(chip.writeCycles(), 1u);
    for (uint32_t address = 0x40; address < 0x80; ++address)
        ASSERT_EQ(chip.byteAt(address), address < 0x54 ? 0x5A : 0x00) << address;
    master.pause(std::chrono::milliseconds(5));
    EXPECT_THROW(read(0x50, {0x00, 0x00}, 1), I2cError);
    EXPECT_EQ(chip.writeCycles(), 1u);
}

// Worn cells keep their stuck bits; a write-protected chip takes its bytes and keeps nothing.
TEST_F(MessageBusTest, StuckBitsAndWriteProtectKeepWhatTheyHold)
{
    SimChip &chip = insert("24C02");
    chip.setWriteCycle(std::chrono::microseconds(0));
    chip.setStuckBits(0x05, 0x81, 0x01);
    write(0x50, {0x00, 0, 0, 0, 0, 0, 0x00, 0, 0});
    EXPECT_EQ(chip.byteAt(0x05), 0x01);
    write(0x50, {0x05, 0xFF});
    EXPECT_EQ(chip.byteAt(0x05), 0x7F);
    chip.setWriteProtected(true);
    write(0x50, {0x04, 0x11, 0x22});
    EXPECT_EQ(chip.byteAt(0x04), 0x00);
    EXPECT_EQ(chip.byteAt(0x05), 0x7F);
    EXPECT_EQ(chip.writeCycles(), 3u) << "acknowledged and cycled as usual";
}
