// The CH347's I2C side: the shared WCH stream over the CH347's packets, its acknowledge answers,
// and the rates its firmware offers.
#include "Ch347I2cMaster.h"
#include "EepromProtocol.h"
#include "EepromType.h"
#include "I2cError.h"
#include "RecordingPipe.h"
#include "SimByteBus.h"
#include "SimCh347.h"
#include "SimChip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

class Ch347I2cTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(far->faults(), std::vector<std::string>{}); }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    std::shared_ptr<SimCh347> far = std::make_shared<SimCh347>(bus);
    std::shared_ptr<RecordingPipe> pipe = std::make_shared<RecordingPipe>(far);
    Ch347I2cMaster master{pipe, Ch347Usb::Model::T, 0x0341, 400};
};

} // namespace

TEST_F(Ch347I2cTest, AWholeImageWrittenPageByPageReadsBackInOneRoundTripEach)
{
    const EepromType &type = EepromTypes::byName("24C256");
    SimChip &socket = *bus->insertChip(SimChip::create("24C256"));
    EepromProtocol protocol(master, type);
    std::mt19937 random(7);
    Bytes image(type.size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(random());
    protocol.write(0, image.data(), type.pageSize);
    const unsigned before = master.roundTrips();
    for (uint32_t address = type.pageSize; address < type.size; address += type.pageSize)
        protocol.write(address, image.data() + address, type.pageSize);
    EXPECT_EQ(master.roundTrips() - before, type.size / type.pageSize - 1) << "a page, its wait and its poll";
    EXPECT_EQ(socket.memory(), image);
    Bytes back(type.size);
    protocol.read(0, back.data(), static_cast<uint32_t>(back.size()));
    EXPECT_EQ(back, image);
    EXPECT_EQ(far->kilohertz(), 400u);
    for (const Bytes &sent : pipe->sent)
        EXPECT_EQ(sent.size() % 512 == 0 || sent.back() == 0x00, true) << "packets of 512, END last";
}

// The address goes in bulk with the data; the CH347 answers it all the same.
TEST_F(Ch347I2cTest, AnAbsentChipIsNoAcknowledgeNamingTheAdapter)
{
    uint8_t data[2] = {0, 0};
    I2cMessage message{0x57, false, data, 2};
    try {
        master.transfer(&message, 1);
        ADD_FAILURE() << "no error";
    } catch (const NoAcknowledge &error) {
        EXPECT_THAT(error.what(), HasSubstr("CH347T"));
    }
}

// The device may answer nothing past a refused byte: the refusal is reported at once, not after
// a timeout, and what the rest of the transfer left behind does not reach the next one.
TEST_F(Ch347I2cTest, ARandomReadOfAnAbsentChipIsNoAcknowledgeAtOnceAndTheNextTransferIsClean)
{
    SimChip &socket = *bus->insertChip(SimChip::create("24C02"));
    socket.setByte(7, 0x3C);
    uint8_t offset = 7;
    uint8_t byte = 0;
    I2cMessage absent[] = {{0x51, false, &offset, 1}, {0x51, true, &byte, 1}};
    const auto start = pipe->elapsed();
    EXPECT_THROW(master.transfer(absent, 2), NoAcknowledge);
    EXPECT_LT(pipe->elapsed() - start, std::chrono::milliseconds(50));
    I2cMessage present[] = {{0x50, false, &offset, 1}, {0x50, true, &byte, 1}};
    master.transfer(present, 2);
    EXPECT_EQ(byte, 0x3C);
}

TEST(Ch347I2cRates, TheRatesOfferedFollowTheFirmwareAndTheAskedRateIsRoundedDown)
{
    EXPECT_EQ(Ch347I2cMaster::rates(Ch347Usb::Model::T, 0x0330), (std::vector<unsigned>{20, 100, 400, 750}));
    EXPECT_EQ(Ch347I2cMaster::rates(Ch347Usb::Model::T, 0x0341),
              (std::vector<unsigned>{20, 50, 100, 200, 400, 750, 1000}));
    EXPECT_EQ(Ch347I2cMaster::rates(Ch347Usb::Model::F, 0x0100),
              (std::vector<unsigned>{20, 50, 100, 200, 400, 750, 1000}));
    const WchI2cMaster::Chip old = Ch347I2cMaster::chip(Ch347Usb::Model::T, 0x0330);
    const WchI2cMaster::Chip recent = Ch347I2cMaster::chip(Ch347Usb::Model::T, 0x0341);
    for (const auto &[asked, onOld, onRecent] :
         {std::tuple{1000u, 750u, 1000u}, {500u, 400u, 400u}, {200u, 100u, 200u}, {10u, 20u, 20u}}) {
        EXPECT_EQ(old.rates[Ch347I2cMaster::speedFor(old, asked)], onOld) << asked;
        EXPECT_EQ(recent.rates[Ch347I2cMaster::speedFor(recent, asked)], onRecent) << asked;
    }
}
