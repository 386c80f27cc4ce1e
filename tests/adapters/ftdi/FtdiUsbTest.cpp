// libftdi1 and the FTDI masters against models of the boards that umockdev stands behind usbfs:
// which board an address opens, SPI flash through the MPSSE, its round trips, and what a board
// pulled or gone silent leaves the caller with.
#include "EepromChipAccess.h"
#include "FailureText.h"
#include "EepromType.h"
#include "FlashromRun.h"
#include "FtdiAddress.h"
#include "FtdiI2cMaster.h"
#include "LibFtdiLink.h"
#include "FtdiSpiMaster.h"
#include "I2cError.h"
#include "SimByteBus.h"
#include "SimChip.h"
#include "SimFtdi.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "UmockdevUsb.h"
#include "UmockdevFtdi.h"
#include "UsbError.h"
#include "../../Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

std::shared_ptr<SimFtdi> board(const std::string &chip, const std::string &serial)
{
    SimFtdi::Options options;
    options.chip = chip;
    options.serial = serial;
    return std::make_shared<SimFtdi>(options);
}

class FtdiUsbTest : public ::testing::Test {
protected:
    std::shared_ptr<FtdiSpiMaster> spiMaster(uint32_t hz = 30'000'000)
    {
        return std::make_shared<FtdiSpiMaster>(LibFtdiLink::open(FtdiAddress::parse("ftdi")), hz);
    }

    UmockdevFtdi usb;
    std::shared_ptr<SimFtdi> ft232h = board("FT232H", "FT5KV1A3");
    std::shared_ptr<SimSpiFlash> flash{SimSpiFlash::create("W25Q32")};
};

} // namespace

TEST_F(FtdiUsbTest, AnAddressOpensTheBoardAndChannelItNamesAndSaysWhyWhenThereIsNone)
{
    EXPECT_THAT(failureText([] { LibFtdiLink::open(FtdiAddress::parse("ftdi")); }), HasSubstr("no FTDI board found (USB 0403:6014 FT232H, 0403:6010 FT2232H or 0403:6011 FT4232H)"));
    usb.plug(2, ft232h);
    EXPECT_EQ(LibFtdiLink::open(FtdiAddress::parse("ftdi"))->name(), "FT232H channel A at 1-2 (serial FT5KV1A3)");
    usb.plug(5, board("FT4232H", "FT9QX0B7"));
    std::vector<std::string> listed;
    for (const LibFtdiLink::Board &each : LibFtdiLink::boards())
        listed.push_back(each.text());
    EXPECT_THAT(listed, ::testing::UnorderedElementsAre("FT232H at 1-2 (serial FT5KV1A3)",
                                                        "FT4232H at 1-5 (serial FT9QX0B7)"));
    const std::string several = failureText([] { LibFtdiLink::open(FtdiAddress::parse("ftdi")); });
    EXPECT_THAT(several, HasSubstr("several FTDI boards are plugged in ("));
    EXPECT_THAT(several, HasSubstr("FT232H at 1-2 (serial FT5KV1A3)"));
    EXPECT_THAT(several, HasSubstr("FT4232H at 1-5 (serial FT9QX0B7)"));
    EXPECT_EQ(LibFtdiLink::open(FtdiAddress::parse("ftdi:FT9QX0B7:B"))->name(),
              "FT4232H channel B at 1-5 (serial FT9QX0B7)");
    EXPECT_EQ(LibFtdiLink::open(FtdiAddress::parse("ftdi:1-2"))->name(), "FT232H channel A at 1-2 (serial FT5KV1A3)");
    EXPECT_THAT(failureText([] { LibFtdiLink::open(FtdiAddress::parse("ftdi:1-5:C")); }),
                HasSubstr("the FT4232H has an MPSSE on channel A and B only; channel C"));
    EXPECT_THAT(failureText([] { LibFtdiLink::open(FtdiAddress::parse("ftdi:1-2:B")); }),
                HasSubstr("the FT232H has an MPSSE on channel A only"));
    EXPECT_THAT(failureText([] { LibFtdiLink::open(FtdiAddress::parse("ftdi:FT000000")); }),
                HasSubstr("no FTDI board with serial FT000000"));
}

// Without the udev rule the node is the system's: libftdi1 says only that libusb_open failed.
TEST_F(FtdiUsbTest, ANodeTheUserMayNotOpenIsAnsweredWithTheUdevRule)
{
    usb.plug(2, ft232h);
    // The testbed open to nobody but for the node itself: its root takes the udev monitor's
    // socket, and the ioctl sockets take connections.
    namespace fs = std::filesystem;
    fs::permissions(usb.root(), fs::perms::others_all, fs::perm_options::add);
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(fs::path(usb.root()) / "ioctl")) {
        if (entry.is_socket())
            fs::permissions(entry.path(), fs::perms::others_write, fs::perm_options::add);
    }
    const std::string text = Unprivileged::run([] {
        try {
            LibFtdiLink::open(FtdiAddress::parse("ftdi"));
            return std::string("opened");
        } catch (const std::exception &error) {
            return std::string(error.what());
        }
    });
    EXPECT_THAT(text, HasSubstr("no permission to use the FT232H channel A at /dev/bus/usb/001/003: install the "
                                "udev rule 60-kavlet-ftdi.rules"));
}

TEST_F(FtdiUsbTest, TheW25Q32IsIdentifiedWrittenAndReadBackAtThirtyMegahertzInModeZero)
{
    usb.plug(2, ft232h);
    ft232h->channel(0).insert(flash);
    auto master = spiMaster();
    EXPECT_EQ(master->clockHz(), 30'000'000u);
    const SpiFlashIdentity identity = SpiFlashIdentity::identify(*master);
    SpiFlashChipAccess access(master, identity.type());
    ASSERT_EQ(access.size(), 4u * 1024 * 1024);

    Bytes data(65536);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 13 + i / 256);
    access.erase(0x10000, 65536);
    for (uint32_t at = 0; at < data.size(); at += access.writeRun(0x10000 + at))
        access.write(0x10000 + at, data.data() + at, access.writeRun(0x10000 + at));
    Bytes back(data.size());
    for (uint32_t at = 0; at < back.size(); at += access.readRun(0x10000 + at))
        access.read(0x10000 + at, back.data() + at, access.readRun(0x10000 + at));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), flash->memory().begin() + 0x10000));
    EXPECT_EQ(ft232h->channel(0).faults(), std::vector<std::string>{});
    EXPECT_EQ(ft232h->channel(0).clockHz(), 30'000'000u);
}

TEST_F(FtdiUsbTest, APageProgramWithItsWaitAndStatusPollIsOneRoundTrip)
{
    usb.plug(2, ft232h);
    ft232h->channel(0).insert(flash);
    auto master = spiMaster();
    SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master).type());
    access.erase(0, 4096);
    const Bytes page(256, 0x5A);
    const unsigned before = master->roundTrips();
    access.write(0, page.data(), 256);
    EXPECT_EQ(master->roundTrips() - before, 1u);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), flash->memory().begin()));
}

TEST_F(FtdiUsbTest, TheClockIsTheFastestDivisorAtOrBelowTheOneAsked)
{
    usb.plug(2, ft232h);
    ft232h->channel(0).insert(flash);
    for (const auto &[asked, granted] : std::vector<std::pair<uint32_t, uint32_t>>{
             {50'000'000, 30'000'000}, {20'000'000, 15'000'000}, {1'000'000, 1'000'000}, {100, 457}}) {
        auto master = spiMaster(asked);
        EXPECT_EQ(master->clockHz(), granted) << asked;
        EXPECT_EQ(master->run({{{0x9F}, 3}}).at(0), (Bytes{0xEF, 0x40, 0x16})) << asked;
        EXPECT_EQ(ft232h->channel(0).clockHz(), granted) << asked;
    }
}

TEST_F(FtdiUsbTest, ABoardPulledOrGoneSilentMidReadOrWriteIsAnSpiErrorWithItsRemedy)
{
    usb.plug(2, ft232h);
    ft232h->channel(0).insert(flash);
    auto master = spiMaster();
    ft232h->unplugAfter(3);
    EXPECT_THAT(failureText([&] { master->run({{{0x03, 0, 0, 0}, 65536}}); }),
                HasSubstr("the FT232H channel A at 1-2 was unplugged"));

    // Pulled in the middle of a page program: the write stops with the same text.
    auto again = board("FT232H", "FT5KV1A4");
    usb.plug(4, again);
    again->channel(0).insert(flash);
    FtdiSpiMaster writer(LibFtdiLink::open(FtdiAddress::parse("ftdi:FT5KV1A4")), 30'000'000);
    SpiFlashChipAccess access(std::shared_ptr<SpiMaster>(&writer, [](SpiMaster *) {}),
                              SpiFlashIdentity::identify(writer).type());
    const Bytes page(256, 0x00);
    again->unplugAfter(1);
    EXPECT_THAT(failureText([&] { access.write(0, page.data(), 256); }),
                HasSubstr("the FT232H channel A at 1-4 was unplugged"));

    auto other = board("FT2232H", "FT77AA01");
    usb.plug(3, other);
    other->channel(1).insert(flash);
    FtdiSpiMaster silent(LibFtdiLink::open(FtdiAddress::parse("ftdi:FT77AA01:B")), 30'000'000);
    // Channel B of a dual chip is its own interface and endpoints (0x83, 0x04).
    EXPECT_EQ(silent.run({{{0x9F}, 3}}).at(0), (Bytes{0xEF, 0x40, 0x16}));
    other->silentAfter(2);
    EXPECT_THAT(failureText([&] { silent.run({{{0x03, 0, 0, 0}, 4096}}); }),
                HasSubstr("the FT2232H channel B at 1-3 did not answer within"));
}

TEST_F(FtdiUsbTest, A24C64IsWrittenAndReadBackOverI2cWithOpenDrainAndThreePhaseClocking)
{
    usb.plug(2, ft232h);
    auto bus = std::make_shared<SimByteBus>();
    SimChip *eeprom = bus->insertChip(SimChip::create("24C64"));
    ft232h->channel(0).attachI2c(bus);
    auto master = std::make_shared<FtdiI2cMaster>(LibFtdiLink::open(FtdiAddress::parse("ftdi")), 400'000);
    EXPECT_EQ(master->clockHz(), 400'000u);
    EepromChipAccess access(master, EepromTypes::byName("24C64"), EepromChipAccess::Mode::Fast);
    Bytes data(256);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 29 + 1);
    for (uint32_t at = 0; at < data.size(); at += access.writeRun(0x100 + at))
        access.write(0x100 + at, data.data() + at, access.writeRun(0x100 + at));
    Bytes back(data.size());
    access.read(0x100, back.data(), static_cast<uint32_t>(back.size()));
    EXPECT_EQ(back, data);
    EXPECT_EQ(eeprom->byteAt(0x100), data[0]);
    EXPECT_EQ(ft232h->channel(0).faults(), std::vector<std::string>{});

    // A whole transfer, its acknowledges read back with it, is one round trip.
    uint8_t two[] = {0x01, 0x00, 0xA5, 0x5A};
    I2cMessage write{0x50, false, two, sizeof two};
    const unsigned before = master->roundTrips();
    master->transfer(&write, 1);
    EXPECT_EQ(master->roundTrips() - before, 1u);

    uint8_t byte = 0;
    I2cMessage nobody{0x57, true, &byte, 1};
    EXPECT_THAT(failureText([&] { master->transfer(&nobody, 1); }), HasSubstr("no chip answers at 0x57"));
    // The bus is free again after the refusal: the STOP went out with it.
    I2cMessage first{0x50, true, &byte, 1};
    uint8_t address[] = {0x01, 0x00};
    I2cMessage seek{0x50, false, address, 2};
    I2cMessage both[] = {seek, first};
    bus->advance(10'000);
    master->transfer(both, 2);
    EXPECT_EQ(byte, 0xA5);
}

TEST_F(FtdiUsbTest, I2cOnAChipWithoutOpenDrainOutputsIsRefusedWithTheWiringItNeeds)
{
    usb.plug(2, board("FT2232H", "FT77AA01"));
    EXPECT_THAT(failureText([] { FtdiI2cMaster(LibFtdiLink::open(FtdiAddress::parse("ftdi"))); }),
                HasSubstr("the FT2232H has no open-drain outputs, which I2C needs: use an FT232H"));
}

// flashrom's driver, written by others from FTDI's documents, finds the model's flash, reads,
// erases, writes and reads it back: the model answers what an independent host sends too.
TEST_F(FtdiUsbTest, FlashromReadsAndWritesTheModelsFlash)
{
    usb.plug(2, ft232h);
    // A small part keeps flashrom's real-time status polls short.
    flash.reset(SimSpiFlash::create("M25P20").release());
    ft232h->channel(0).insert(flash);
    FlashromRun::expectReadsAndWrites("ft2232_spi:type=232H", "M25P20", flash->memory());
    EXPECT_EQ(ft232h->channel(0).faults(), std::vector<std::string>{});
}

int main(int argc, char **argv)
{
    if (!UmockdevUsb::preloadOrRestart(argv))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
