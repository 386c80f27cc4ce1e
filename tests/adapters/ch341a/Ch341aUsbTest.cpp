// The libusb code against emulated CH341A adapters: finding them, taking the interface from a
// kernel driver and giving it back, a held interface, a pulled cable, and whole transfers
// through usbfs to the model of the chip.
#include "Ch341aI2cMaster.h"
#include "Ch341aSpiMaster.h"
#include "Ch341aUsb.h"
#include "FlashromRun.h"
#include "I2cError.h"
#include "LibusbBulkPipe.h"
#include "RecordingSpiTarget.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "UsbError.h"
#include "UmockdevUsb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

std::string openingError(const std::string &location = {})
{
    try {
        LibusbBulkPipe pipe(Ch341aUsb::device(), location);
    } catch (const UsbError &error) {
        return error.what();
    }
    return "opened";
}

class Ch341aUsbTest : public ::testing::Test {
protected:
    SimChip &insert(const char *name) { return *bus->insertChip(SimChip::create(name)); }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    std::shared_ptr<SimCh341a> chip = std::make_shared<SimCh341a>(bus);
    UmockdevUsb usb;
};

} // namespace

TEST_F(Ch341aUsbTest, NoAdapterPluggedInIsReportedWithItsRemedy)
{
    EXPECT_EQ(LibusbBulkPipe::list(Ch341aUsb::device()), std::vector<std::string>{});
    EXPECT_THAT(openingError(), HasSubstr("no CH341A found"));
}

TEST_F(Ch341aUsbTest, EveryAdapterIsListedByItsPortAndOneIsChosenByIt)
{
    usb.plug(4, chip);
    usb.plug(5);
    EXPECT_THAT(LibusbBulkPipe::list(Ch341aUsb::device()), ::testing::UnorderedElementsAre("bus 1 port 4", "bus 1 port 5"));
    EXPECT_THAT(openingError(), HasSubstr("several CH341A plugged in"));
    EXPECT_THAT(openingError("bus 2 port 1"), HasSubstr("no CH341A at bus 2 port 1"));
    LibusbBulkPipe pipe(Ch341aUsb::device(), "bus 1 port 4");
    EXPECT_EQ(pipe.location(), "bus 1 port 4");
    EXPECT_TRUE(usb.claimed());
}

TEST_F(Ch341aUsbTest, AKernelDriverIsMovedAsideWhileWeHoldTheAdapterAndGivenItBackAfter)
{
    usb.plug(4, chip);
    usb.bindKernelDriver("ch34x_pis");
    {
        LibusbBulkPipe pipe(Ch341aUsb::device());
        EXPECT_TRUE(usb.claimed());
        EXPECT_EQ(usb.detaches(), 1u);
        EXPECT_EQ(usb.kernelDriver(), "");
    }
    EXPECT_FALSE(usb.claimed());
    EXPECT_EQ(usb.kernelDriver(), "ch34x_pis");
}

TEST_F(Ch341aUsbTest, AnAdapterHeldByAnotherProgramIsReportedBusy)
{
    usb.plug(4, chip);
    usb.setTaken(true);
    EXPECT_THAT(openingError(), HasSubstr("in use by another program"));
}

TEST_F(Ch341aUsbTest, PagesWrittenAndReadBackThroughUsbfsInOneRoundTripEach)
{
    usb.plug(4, chip);
    SimChip &socket = insert("24C16");
    Ch341aI2cMaster master(std::make_shared<LibusbBulkPipe>(Ch341aUsb::device()));
    EXPECT_EQ(master.name(), "CH341A at bus 1 port 4");
    Bytes page = {0x30};
    for (uint8_t i = 0; i < 16; ++i)
        page.push_back(static_cast<uint8_t>(0xC0 + i));
    I2cMessage write{0x52, false, page.data(), page.size()};
    master.transfer(&write, 1);
    EXPECT_EQ(master.roundTrips(), 1u);
    I2cMessage poll{0x52, false, nullptr, 0};
    EXPECT_THROW(master.transfer(&poll, 1), NoAcknowledge) << "busy with its write cycle";
    bus->advance(5000);
    Bytes word{0x30};
    Bytes back(16);
    I2cMessage read[] = {{0x52, false, word.data(), 1}, {0x52, true, back.data(), back.size()}};
    master.transfer(read, 2);
    EXPECT_EQ(back, Bytes(page.begin() + 1, page.end()));
    EXPECT_EQ(socket.byteAt(0x230), 0xC0);
    EXPECT_EQ(master.roundTrips(), 3u);
    EXPECT_EQ(chip->outPackets(), 4u) << "the speed's packet and one a transfer, through usbfs to the model";
    EXPECT_EQ(chip->faults(), std::vector<std::string>{});
}

TEST_F(Ch341aUsbTest, ACablePulledDuringAWriteStopsTheTransferWithNothingStored)
{
    usb.plug(4, chip);
    SimChip &socket = insert("24C256");
    Ch341aI2cMaster master(std::make_shared<LibusbBulkPipe>(Ch341aUsb::device()));
    chip->unplugAfter(1);
    Bytes page(66, 0x5A);
    I2cMessage write{0x50, false, page.data(), page.size()};
    try {
        master.transfer(&write, 1);
        ADD_FAILURE() << "the write went through";
    } catch (const NoAcknowledge &) {
        ADD_FAILURE() << "a pulled cable reported as a refusal";
    } catch (const I2cError &error) {
        EXPECT_THAT(error.what(), HasSubstr("unplugged"));
    }
    EXPECT_EQ(socket.writeCycles(), 0u);
    try {
        master.transfer(&write, 1);
        ADD_FAILURE() << "the second write went through";
    } catch (const I2cError &error) {
        EXPECT_THAT(error.what(), HasSubstr("unplugged"));
    }
}

// The chip holds one unread answer packet: a whole 24C256 in one read only works when an IN
// URB is waiting while the OUT URB goes.
TEST_F(Ch341aUsbTest, AWholeChipReadInOneTransferWhileTheAdapterHoldsOneAnswer)
{
    ASSERT_EQ(chip->options().heldAnswers, 1u);
    usb.plug(4, chip);
    SimChip &socket = insert("24C256");
    for (uint32_t a = 0; a < socket.size(); ++a)
        socket.setByte(a, static_cast<uint8_t>(a * 13 + (a >> 8)));
    Ch341aI2cMaster master(std::make_shared<LibusbBulkPipe>(Ch341aUsb::device()));
    Bytes word{0x00, 0x00};
    Bytes back(socket.size());
    I2cMessage read[] = {{0x50, false, word.data(), 2}, {0x50, true, back.data(), back.size()}};
    master.transfer(read, 2);
    EXPECT_EQ(back, socket.memory());
    EXPECT_EQ(master.roundTrips(), 1u);
    EXPECT_EQ(chip->faults(), std::vector<std::string>{});
}

TEST_F(Ch341aUsbTest, AStalledAdapterEndsInATimeoutWithItsRemedyAndTheTransfersCalledOff)
{
    usb.plug(4, chip);
    insert("24C16");
    Ch341aI2cMaster master(std::make_shared<LibusbBulkPipe>(Ch341aUsb::device()));
    I2cMessage poll{0x50, false, nullptr, 0};
    master.transfer(&poll, 1);
    chip->stallAfter(0);
    try {
        master.transfer(&poll, 1);
        ADD_FAILURE() << "a stalled adapter answered";
    } catch (const NoAcknowledge &) {
        ADD_FAILURE() << "a stalled adapter reported as a refusal";
    } catch (const I2cError &error) {
        EXPECT_THAT(error.what(), HasSubstr("did not answer within"));
        EXPECT_THAT(error.what(), HasSubstr("plug it in again"));
    }
    chip->stallAfter(~0u);
    EXPECT_NO_THROW(master.transfer(&poll, 1)) << "nothing left under way from the stalled exchange";
}

// The SPI side answers every SPI packet in a short packet, so a read is hundreds of transfers
// each way, queued on the endpoints while the adapter holds one answer.
TEST_F(Ch341aUsbTest, SpiCommandsGoThroughUsbfsAsQueuedTransfersInOneExchange)
{
    ASSERT_EQ(chip->options().heldAnswers, 1u);
    usb.plug(4, chip);
    auto flash = std::make_shared<RecordingSpiTarget>();
    chip->spi().insert(flash);
    Ch341aSpiMaster master(std::make_shared<LibusbBulkPipe>(Ch341aUsb::device()));
    Bytes program = {0x02, 0x00, 0x01, 0x00};
    program.resize(260, 0x5A);
    const auto answers = master.run({{{0x06}, 0}, {program, 0, std::chrono::microseconds(400)}, {{0x03, 0, 0, 0}, 4096}});
    EXPECT_EQ(master.roundTrips(), 1u);
    ASSERT_EQ(flash->frames.size(), 3u);
    EXPECT_EQ(flash->frames[1].mosi, program);
    ASSERT_EQ(answers[2].size(), 4096u);
    EXPECT_EQ(answers[2][0], RecordingSpiTarget::pattern(4));
    EXPECT_EQ(answers[2][4095], RecordingSpiTarget::pattern(4099));
    EXPECT_EQ(chip->faults(), std::vector<std::string>{});
    EXPECT_EQ(chip->spi().faults(), std::vector<std::string>{});
}

// flashrom's CH341A driver, written by others from the same documents, finds the model's flash,
// reads it, erases and writes it and reads it back: the model answers what an independent host
// sends, not only what ours does.
TEST_F(Ch341aUsbTest, FlashromReadsAndWritesTheModelsFlash)
{
    usb.plug(4, chip);
    // flashrom sleeps between its status polls.
    usb.followRealTime();
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("M25P20"));
    chip->spi().insert(flash);
    FlashromRun::expectReadsAndWrites("ch341a_spi", "Found Micron/Numonyx/ST flash chip \"M25P20\"", flash->memory());
    EXPECT_EQ(chip->faults(), std::vector<std::string>{});
    EXPECT_EQ(chip->spi().faults(), std::vector<std::string>{});
}

TEST_F(Ch341aUsbTest, ACablePulledDuringAnSpiReadIsAnSpiErrorWithItsRemedy)
{
    usb.plug(4, chip);
    chip->spi().insert(std::make_shared<RecordingSpiTarget>());
    Ch341aSpiMaster master(std::make_shared<LibusbBulkPipe>(Ch341aUsb::device()));
    master.run({{{0x05}, 1}});
    chip->unplugAfter(20);
    try {
        master.run({{{0x03, 0, 0, 0}, 4096}});
        ADD_FAILURE() << "the read went through";
    } catch (const SpiError &error) {
        EXPECT_THAT(error.what(), HasSubstr("unplugged"));
        EXPECT_THAT(error.what(), HasSubstr("plug it in again"));
    }
}

// libusb has to meet the testbed instead of the machine's devices, so no real adapter is touched.
int main(int argc, char **argv)
{
    if (!UmockdevUsb::preloadOrRestart(argv))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
