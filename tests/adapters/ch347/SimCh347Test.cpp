// The model of the CH347 on its own, fed frames written out by hand as WCH's driver and
// flashrom's ch347_spi.c lay them out, not as our encoder does.
#include "I2cError.h"
#include "SimByteBus.h"
#include "SimCh347.h"
#include "SimChip.h"
#include "SimSpiFlash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;

// flashrom's configuration frame: 26 bytes of payload, master mode 0x0104 at 2, software chip
// select 0x0200 at 10, the divisor in bits 5-3 of byte 12, the CRC polynomial 7 at 16.
Bytes flashromConfig(unsigned divisor)
{
    Bytes frame(29, 0);
    frame[0] = 0xC0;
    frame[1] = 26;
    frame[5] = 0x04;
    frame[6] = 0x01;
    frame[14] = 0x02;
    frame[15] = static_cast<uint8_t>(divisor << 3);
    frame[19] = 7;
    return frame;
}

// flashrom's chip select frame for CS0, CS1 left alone.
Bytes chipSelect(uint8_t flags)
{
    Bytes frame(13, 0);
    frame[0] = 0xC1;
    frame[1] = 10;
    frame[3] = flags;
    return frame;
}

const Bytes kSelect = chipSelect(0x80);
const Bytes kDeselect = chipSelect(0xC0);

class SimCh347Test : public ::testing::Test {
protected:
    explicit SimCh347Test(SimCh347::Options options = {}) : device(bus, options) {}

    void send(const Bytes &bytes)
    {
        device.startOut(bytes);
        const auto done = device.wait(milliseconds(100));
        ASSERT_TRUE(done && !done->in) << "the device did not take the frame";
    }
    // What one IN transfer of a packet brings; nothing when it is still waiting after 100 ms.
    std::optional<Bytes> answer()
    {
        device.startIn(512);
        const auto done = device.wait(milliseconds(100));
        if (!done) {
            device.cancel();
            return std::nullopt;
        }
        return done->data;
    }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimCh347 device;
};

class SimCh347FTest : public SimCh347Test {
protected:
    SimCh347FTest() : SimCh347Test({Ch347Usb::Model::F, 0x0102}) {}
};

} // namespace

TEST_F(SimCh347Test, TheConfigurationIsAnsweredWithStatusZeroAndSetsTheClockAsSixtyMegahertzOverTwoToTheDivisor)
{
    EXPECT_EQ(device.spi().clockHz(), 0u) << "no clock before a configuration";
    for (const auto &[divisor, hz] : {std::pair{0u, 60'000'000u}, {2u, 15'000'000u}, {7u, 468'750u}}) {
        send(flashromConfig(divisor));
        EXPECT_EQ(answer(), (Bytes{0xC0, 0x01, 0x00, 0x00}));
        EXPECT_EQ(device.spi().clockHz(), hz);
    }
    EXPECT_EQ(device.faults(), std::vector<std::string>{});
    EXPECT_EQ(device.spi().faults(), std::vector<std::string>{});
}

// flashrom's probe: select, C4 with the opcode (one status answer), C3 with a 32-bit count
// (the data in a C3 frame), deselect; chip select frames are not answered.
TEST_F(SimCh347Test, AJedecIdReadAsFlashromSendsItComesBackInOneReadFrame)
{
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    device.spi().insert(flash);
    send(flashromConfig(2));
    ASSERT_TRUE(answer());
    send(kSelect);
    EXPECT_TRUE(device.spi().selected());
    send({0xC4, 0x01, 0x00, 0x9F});
    EXPECT_EQ(answer(), (Bytes{0xC4, 0x01, 0x00, 0x00}));
    send({0xC3, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00});
    EXPECT_EQ(answer(), (Bytes{0xC3, 0x03, 0x00, 0xEF, 0x40, 0x16}));
    send(kDeselect);
    EXPECT_FALSE(device.spi().selected());
    EXPECT_EQ(answer(), std::nullopt) << "chip select is not answered";
    EXPECT_EQ(device.spi().faults(), std::vector<std::string>{});
}

// WCH's driver reads min(left, 507) bytes a frame; it holds two frames, then clocks no more.
TEST_F(SimCh347Test, ALongReadComesInFramesOf507BytesAndStopsWhileTwoWaitUnread)
{
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    for (std::size_t at = 0; at < 2048; ++at)
        flash->memory()[at] = static_cast<uint8_t>(at * 5 + 1);
    device.spi().insert(flash);
    send(flashromConfig(0));
    ASSERT_TRUE(answer());
    send(kSelect);
    send({0xC4, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00});
    ASSERT_TRUE(answer());
    send({0xC3, 0x04, 0x00, 0xB0, 0x04, 0x00, 0x00}); // 1200
    device.startOut(kDeselect);
    EXPECT_FALSE(device.wait(milliseconds(50))) << "no frame taken while the read still has bytes to clock";
    Bytes read;
    for (const std::size_t length : {507u, 507u, 186u}) {
        const std::optional<Bytes> frame = answer();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->size(), 3 + length);
        EXPECT_EQ((*frame)[0], 0xC3);
        EXPECT_EQ((*frame)[1] | (*frame)[2] << 8, static_cast<int>(length));
        read.insert(read.end(), frame->begin() + 3, frame->end());
    }
    EXPECT_TRUE(read == Bytes(flash->memory().begin(), flash->memory().begin() + 1200));
    EXPECT_EQ(device.inPackets(), 5u) << "the configuration, the write and three read frames";
}

TEST_F(SimCh347Test, WithNoInTransferTheDeviceTakesFramesUntilTwoAnswersWait)
{
    send(flashromConfig(2));
    send(kSelect);
    send({0xC4, 0x01, 0x00, 0x05});
    device.startOut({0xC4, 0x01, 0x00, 0x05});
    EXPECT_FALSE(device.wait(milliseconds(50))) << "a third answer has no room";
    EXPECT_EQ(answer(), (Bytes{0xC0, 0x01, 0x00, 0x00}));
    ASSERT_TRUE(device.wait(milliseconds(50))) << "taken once one is read";
}

TEST_F(SimCh347Test, TheFirmwareIsAnsweredLowByteFirst)
{
    send({0xCA, 0x01, 0x00, 0x00});
    EXPECT_EQ(answer(), (Bytes{0xCA, 0x04, 0x00, 0x41, 0x03, 0x00, 0x00}));
}

// WCH's driver: every byte sent answers 01 when acknowledged, 00 when not, the CH341A's stream
// commands otherwise; a read answers its bytes after the acknowledges.
TEST_F(SimCh347Test, TheI2cStreamAnswersEveryByteSentWithOneWhenAcknowledgedAndZeroWhenNot)
{
    bus->insertChip(SimChip::create("24C02"));
    send({0xAA, 0x74, 0x83, 0xA0, 0x00, 0x5A, 0x75, 0x00});
    EXPECT_EQ(answer(), (Bytes{0x01, 0x01, 0x01}));
    send({0xAA, 0x74, 0x80, 0xA4, 0x75, 0x00});
    EXPECT_EQ(answer(), (Bytes{0x00})) << "no chip at 52";
    bus->advance(10'000);
    send({0xAA, 0x74, 0x82, 0xA0, 0x00, 0x74, 0x81, 0xA1, 0xC0, 0x75, 0x00});
    EXPECT_EQ(answer(), (Bytes{0x01, 0x01, 0x01, 0x5A}));
    EXPECT_EQ(device.faults(), std::vector<std::string>{});
}

TEST_F(SimCh347Test, ARefusedI2cByteEndsItsPacketsStream)
{
    send({0xAA, 0x74, 0x82, 0xA4, 0x00, 0x74, 0x81, 0xA5, 0xC0, 0x75, 0x00});
    EXPECT_EQ(answer(), (Bytes{0x00})) << "nothing after the refused address";
    EXPECT_EQ(device.events(), (std::vector<std::string>{"S", "A4-"}));
}

TEST_F(SimCh347Test, TheI2cRatesAreThoseOfTheFirmware)
{
    send({0xAA, 0x66, 0x00});
    EXPECT_EQ(device.kilohertz(), 1000u);
    SimCh347 old(bus, {Ch347Usb::Model::T, 0x0330});
    old.startOut({0xAA, 0x66, 0x00});
    ASSERT_TRUE(old.wait(milliseconds(10)));
    EXPECT_EQ(old.kilohertz(), 100u) << "unchanged";
    EXPECT_THAT(old.faults(), ::testing::ElementsAre(::testing::HasSubstr("speed code 6")));
}

TEST_F(SimCh347FTest, TheCh347fTakesItsPinFunctionsAndFramesMustFillTheirPacket)
{
    send({0xE2, 0x08, 0x00, 0x81, 0x00, 0x81, 0x81, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(answer(), (Bytes{0xE2, 0x01, 0x00, 0x00}));
    EXPECT_TRUE(device.pinsSet());
    send({0xC4, 0x05, 0x00, 0x9F});
    EXPECT_THAT(device.faults(), ::testing::ElementsAre(::testing::HasSubstr("says 5 bytes")));
}

TEST_F(SimCh347Test, ReadsAboveTheGivenClockComeBackCorrupt)
{
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    device.spi().insert(flash);
    device.spi().corruptReadsAbove(15'000'000);
    const auto readAt = [&](unsigned divisor) {
        send(flashromConfig(divisor));
        answer();
        send(kSelect);
        send({0xC4, 0x04, 0x00, 0x03, 0x00, 0x00, 0x00});
        answer();
        send({0xC3, 0x04, 0x00, 0xFA, 0x01, 0x00, 0x00});
        Bytes data = *answer();
        send(kDeselect);
        return Bytes(data.begin() + 3, data.end());
    };
    const Bytes erased(506, 0xFF);
    EXPECT_EQ(readAt(2), erased);
    EXPECT_NE(readAt(0), erased);
    EXPECT_NE(readAt(1), erased);
}
