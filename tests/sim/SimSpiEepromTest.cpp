#include "SimSpiEeprom.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t kWip = 0x01, kWel = 0x02;

std::vector<uint8_t> send(SimSpiEeprom &chip, const std::vector<uint8_t> &out, std::size_t readCount = 0)
{
    chip.select();
    for (uint8_t byte : out)
        chip.exchange(byte);
    std::vector<uint8_t> answer;
    for (std::size_t i = 0; i < readCount; ++i)
        answer.push_back(chip.exchange(0xFF));
    chip.deselect();
    return answer;
}

} // namespace

class SimSpiEepromTest : public testing::Test {
protected:
    SimSpiEeprom chip{SimSpiEepromSheet::byName("25LC640A")};

    uint8_t status() { return send(chip, {0x05}, 1).at(0); }
    void finish() { chip.elapse(std::chrono::milliseconds(10)); }
};

TEST_F(SimSpiEepromTest, WriteWrapsInsideItsPageAndReplacesBytes)
{
    chip.memory()[0x3E] = 0x00;
    send(chip, {0x06});
    send(chip, {0x02, 0x00, 0x3E, 0xA1, 0xA2, 0xA3, 0xA4});
    EXPECT_EQ(status(), 0x70 | kWip | kWel);
    finish();
    EXPECT_EQ(status(), 0x70);
    EXPECT_EQ(chip.memory()[0x3E], 0xA1);
    EXPECT_EQ(chip.memory()[0x3F], 0xA2);
    EXPECT_EQ(chip.memory()[0x20], 0xA3); // 32-byte page: wrapped to its start
    EXPECT_EQ(chip.memory()[0x21], 0xA4);
    EXPECT_EQ(chip.memory()[0x40], 0xFF);
    // A sequential read runs over page boundaries.
    EXPECT_EQ(send(chip, {0x03, 0x00, 0x3F}, 2), (std::vector<uint8_t>{0xA2, 0xFF}));
}

TEST_F(SimSpiEepromTest, BusyCycleIgnoresAllButStatus)
{
    send(chip, {0x06});
    send(chip, {0x02, 0x00, 0x00, 0x55});
    EXPECT_EQ(send(chip, {0x03, 0x00, 0x00}, 1), (std::vector<uint8_t>{0xFF}));
    send(chip, {0x06});
    send(chip, {0x02, 0x00, 0x01, 0x66});
    chip.elapse(std::chrono::microseconds(4999));
    EXPECT_TRUE(chip.busy());
    chip.elapse(std::chrono::microseconds(1));
    EXPECT_EQ(status() & kWel, 0);
    EXPECT_EQ(chip.memory()[0x00], 0x55);
    EXPECT_EQ(chip.memory()[0x01], 0xFF);
    EXPECT_EQ(chip.writeCycles(), 1u);
}

TEST_F(SimSpiEepromTest, BlockProtectionQuarterHalfAll)
{
    struct Case {
        uint8_t bp;
        uint16_t firstProtected;
    };
    for (const Case c : {Case{0x04, 0x1800}, Case{0x08, 0x1000}, Case{0x0C, 0x0000}}) {
        SimSpiEeprom part(SimSpiEepromSheet::byName("25LC640A"));
        part.setStatus(c.bp);
        for (uint16_t address : {uint16_t(c.firstProtected ? c.firstProtected - 1 : 0), c.firstProtected}) {
            send(part, {0x06});
            send(part, {0x02, uint8_t(address >> 8), uint8_t(address), 0x00});
            part.elapse(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(part.memory()[c.firstProtected], 0xFF) << int(c.bp);
        if (c.firstProtected) {
            EXPECT_EQ(part.memory()[c.firstProtected - 1], 0x00) << int(c.bp);
        }
        EXPECT_TRUE(part.status() & kWel) << "an ignored write leaves WEL";
    }
}

TEST_F(SimSpiEepromTest, NinthAddressBitInTheInstruction)
{
    SimSpiEeprom small(SimSpiEepromSheet::byName("25LC040"));
    send(small, {0x06});
    send(small, {0x0A, 0x10, 0x77}); // WRITE with A8: 110h
    small.elapse(std::chrono::milliseconds(5));
    EXPECT_EQ(small.memory()[0x110], 0x77);
    EXPECT_EQ(small.memory()[0x010], 0xFF);
    EXPECT_EQ(send(small, {0x0B, 0x10}, 1), (std::vector<uint8_t>{0x77}));
    EXPECT_EQ(send(small, {0x03, 0x10}, 1), (std::vector<uint8_t>{0xFF}));
    // Bits 7-4 of its status register are don't care, read as ones here.
    EXPECT_EQ(send(small, {0x05}, 1), (std::vector<uint8_t>{0xF0}));
    // The 25LC640A takes no A8: 0Ah is no instruction to it.
    send(chip, {0x06});
    send(chip, {0x0A, 0x00, 0x10, 0x77});
    finish();
    EXPECT_EQ(chip.memory()[0x10], 0xFF);
}
