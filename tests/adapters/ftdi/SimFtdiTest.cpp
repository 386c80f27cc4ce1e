// The FTDI model at its endpoints, fed by hand from AN_108's tables rather than by our encoder,
// and the masters over the in-process link the simulator uses.
#include "EepromChipAccess.h"
#include "FailureText.h"
#include "EepromType.h"
#include "FtdiI2cMaster.h"
#include "FtdiSpiMaster.h"
#include "I2cError.h"
#include "SimByteBus.h"
#include "SimChip.h"
#include "SimFtdi.h"
#include "SimFtdiLink.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

constexpr uint8_t kOut = 0x02, kIn = 0x81;

SimFtdi::Options chip(const std::string &name)
{
    SimFtdi::Options options;
    options.chip = name;
    return options;
}

// The vendor request libftdi sends for MPSSE mode (SIO_SET_BITMODE, mode 2 in the high byte).
void enterMpsse(SimFtdi &board)
{
    ASSERT_TRUE(board.control(0x40, 0x0B, 0x0200, 1, 0));
}

Bytes answerOf(SimFtdi &board, const Bytes &commands)
{
    EXPECT_TRUE(board.takeOut(kOut, commands.data(), commands.size()));
    const std::optional<Bytes> packet = board.takeIn(kIn);
    EXPECT_TRUE(packet && packet->size() >= 2);
    return packet ? *packet : Bytes{};
}

} // namespace

TEST(SimFtdi, EveryInPacketStartsWithTheStatusBytesAndABadCommandIsAnsweredFaAndItself)
{
    SimFtdi board(chip("FT2232H"));
    enterMpsse(board);
    const uint64_t before = board.channel(0).nowNs();
    // Nothing to send: the status bytes alone, once the latency timer (16 ms at power-up) ran out.
    EXPECT_EQ(answerOf(board, {}), (Bytes{0x01, 0x60}));
    EXPECT_GE(board.channel(0).nowNs() - before, 16'000'000u);
    EXPECT_EQ(answerOf(board, {0xAA, 0x87}), (Bytes{0x01, 0x60, 0xFA, 0xAA}));
    // Drive-zero is the FT232H's alone: elsewhere 9E and its two bytes are three bad commands.
    EXPECT_EQ(answerOf(board, {0x9E, 0x07, 0x00, 0x87}), (Bytes{0x01, 0x60, 0xFA, 0x9E, 0xFA, 0x07, 0xFA, 0x00}));
}

TEST(SimFtdi, TheReceiveBufferHoldsOneKilobyteOnTheFt232hAndALongReadStreamsThroughIt)
{
    SimFtdi board(chip("FT232H"));
    enterMpsse(board);
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    for (std::size_t at = 0; at < 4096; ++at)
        flash->memory()[at] = static_cast<uint8_t>(at * 3);
    board.channel(0).insert(flash);
    // 8A 86 0000: 30 MHz; 80 00 0B: CS low; 11 0300 03 000000: READ; 20 FF0F: 4096 bytes in.
    const Bytes read = {0x8A, 0x86, 0x00, 0x00, 0x80, 0x08, 0x0B, 0x80, 0x00, 0x0B, 0x11, 0x03,
                        0x00, 0x03, 0x00, 0x00, 0x00, 0x20, 0xFF, 0x0F, 0x80, 0x08, 0x0B, 0x87};
    ASSERT_TRUE(board.takeOut(kOut, read.data(), read.size()));
    EXPECT_EQ(board.channel(0).pendingAnswers(), 1024u);
    // Its transmit buffer is as small: a second kilobyte of commands waits.
    const Bytes filler(1024, 0x85);
    EXPECT_FALSE(board.takeOut(kOut, filler.data(), filler.size()));
    Bytes got;
    while (got.size() < 4096) {
        const Bytes packet = *board.takeIn(kIn);
        ASSERT_LE(packet.size(), 512u);
        got.insert(got.end(), packet.begin() + 2, packet.end());
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), flash->memory().begin()));
    EXPECT_EQ(board.channel(0).faults(), std::vector<std::string>{});
}

TEST(SimFtdi, ClockingOutOnTheRisingEdgeOrWithoutChipSelectIsAFault)
{
    SimFtdi board(chip("FT232H"));
    enterMpsse(board);
    board.channel(0).insert(std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32")));
    // 10: bytes out on +ve edge, with chip select high.
    answerOf(board, {0x80, 0x08, 0x0B, 0x10, 0x00, 0x00, 0x9F, 0x87});
    EXPECT_THAT(board.channel(0).faults(), ::testing::ElementsAre(HasSubstr("data out on the rising edge (10)"),
                                                                   HasSubstr("no chip selected")));
}

TEST(SimFtdi, WithoutThreePhaseClockingTheI2cTargetMissesItsAddress)
{
    for (const bool threePhase : {true, false}) {
        SimFtdi board(chip("FT232H"));
        enterMpsse(board);
        auto bus = std::make_shared<SimByteBus>();
        bus->insertChip(SimChip::create("24C02"));
        board.channel(0).attachI2c(bus);
        // Drive-zero on ADBUS0-2, START, A0 out, SDA released, the acknowledge bit in.
        const Bytes start = {0x8A, threePhase ? uint8_t(0x8C) : uint8_t(0x8D), 0x9E, 0x07, 0x00, 0x86, 0xC7, 0x00,
                             0x80, 0x03, 0x03, 0x80, 0x01, 0x03, 0x80, 0x00, 0x03, 0x11, 0x00, 0x00, 0xA0,
                             0x80, 0x02, 0x01, 0x22, 0x00, 0x87};
        const Bytes answer = answerOf(board, start);
        ASSERT_EQ(answer.size(), 3u);
        EXPECT_EQ(answer[2] & 1, threePhase ? 0 : 1) << threePhase;
    }
}

// Each run costs two USB transfers, so runs grow with the clock; between two the window looks at
// its events, so at a slow clock they stay short.
TEST(SimFtdiLink, FlashReadRunsTakeUnderATenthOfASecondAtAFastAndASlowClock)
{
    for (uint32_t hz : {30'000'000u, 500'000u}) {
        auto board = std::make_shared<SimFtdi>(chip("FT232H"));
        auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
        for (std::size_t at = 0; at < flash->memory().size(); ++at)
            flash->memory()[at] = static_cast<uint8_t>(at * 13 + at / 65536);
        board->channel(0).insert(flash);
        auto spi = std::make_shared<FtdiSpiMaster>(std::make_unique<SimFtdiLink>(board, 0), hz);
        SpiFlashChipAccess access(spi, SpiFlashIdentity::identify(*spi).type());
        const uint32_t size = 256 * 1024;
        Bytes back(size);
        uint64_t longestNs = 0;
        for (uint32_t at = 0; at < size; at += access.readRun(at)) {
            const uint64_t start = board->channel(0).nowNs();
            access.read(at, back.data() + at, std::min(access.readRun(at), size - at));
            longestNs = std::max(longestNs, board->channel(0).nowNs() - start);
        }
        EXPECT_LT(longestNs, 100'000'000u) << "at " << hz << " Hz";
        EXPECT_TRUE(back == Bytes(flash->memory().begin(), flash->memory().begin() + size)) << hz;
    }
}

TEST(SimFtdiLink, TheMastersRunOverTheModelInProcessAndSayItIsOne)
{
    auto board = std::make_shared<SimFtdi>(chip("FT232H"));
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    board->channel(0).insert(flash);
    auto spi = std::make_shared<FtdiSpiMaster>(std::make_unique<SimFtdiLink>(board, 0), 30'000'000);
    EXPECT_EQ(spi->name(), "FT232H channel A (simulated)");
    SpiFlashChipAccess access(spi, SpiFlashIdentity::identify(*spi).type());
    Bytes page(256);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i ^ 0x5C);
    access.erase(0x3000, 4096);
    access.write(0x3000, page.data(), 256);
    Bytes back(256);
    access.read(0x3000, back.data(), 256);
    EXPECT_EQ(back, page);

    auto i2cBoard = std::make_shared<SimFtdi>(chip("FT232H"));
    auto bus = std::make_shared<SimByteBus>();
    bus->insertChip(SimChip::create("24C02"));
    i2cBoard->channel(0).attachI2c(bus);
    auto i2c = std::make_shared<FtdiI2cMaster>(std::make_unique<SimFtdiLink>(i2cBoard, 0));
    EepromChipAccess eeprom(i2c, EepromTypes::byName("24C02"), EepromChipAccess::Mode::Fast);
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    eeprom.write(0x10, eight.data(), 8);
    Bytes eightBack(8);
    eeprom.read(0x10, eightBack.data(), 8);
    EXPECT_EQ(eightBack, eight);
    EXPECT_EQ(i2cBoard->channel(0).faults(), std::vector<std::string>{});
}

TEST(SimFtdiLink, APulledOrSilentModelFailsAsABoardWould)
{
    auto board = std::make_shared<SimFtdi>(chip("FT232H"));
    board->channel(0).insert(std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32")));
    FtdiSpiMaster master(std::make_unique<SimFtdiLink>(board, 0), 30'000'000);
    board->unplugAfter(2);
    EXPECT_THAT(failureText([&] { master.run({{{0x03, 0, 0, 0}, 4096}}); }), HasSubstr("was unplugged"));

    auto silent = std::make_shared<SimFtdi>(chip("FT232H"));
    FtdiSpiMaster quiet(std::make_unique<SimFtdiLink>(silent, 0), 30'000'000);
    silent->silentAfter(1);
    EXPECT_THAT(failureText([&] { quiet.run({{{0x9F}, 3}}); }), HasSubstr("did not answer"));
    EXPECT_THAT(failureText([] { SimFtdiLink(std::make_shared<SimFtdi>(chip("FT4232H")), 2); }),
                HasSubstr("no MPSSE on channel C"));
}

// One channel, both sides: each sets the pins up when its turn comes, and neither sends a byte
// before it is used. SPI traffic never reaches the I2C chip, whose other bytes stay erased.
TEST(SimFtdiLink, OneChannelCarriesBothSidesEachSettingThePinsUpOnItsTurn)
{
    auto board = std::make_shared<SimFtdi>(chip("FT232H"));
    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    board->channel(0).insert(flash);
    auto bus = std::make_shared<SimByteBus>();
    bus->insertChip(SimChip::create("24C02"));
    board->channel(0).attachI2c(bus);
    auto link = std::make_shared<SimFtdiLink>(board, 0);
    const unsigned opened = board->outPackets();
    auto spi = std::make_shared<FtdiSpiMaster>(link, 30'000'000);
    auto i2c = std::make_shared<FtdiI2cMaster>(link, 400'000);
    EXPECT_EQ(board->outPackets(), opened);

    EepromChipAccess eeprom(i2c, EepromTypes::byName("24C02"), EepromChipAccess::Mode::Fast);
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    eeprom.write(0x10, eight.data(), 8);
    SpiFlashChipAccess access(spi, SpiFlashIdentity::identify(*spi).type());
    const Bytes page(256, 0xA5);
    access.erase(0, 4096);
    access.write(0, page.data(), 256);
    Bytes eightBack(8), pageBack(256);
    eeprom.read(0x10, eightBack.data(), 8);
    access.read(0, pageBack.data(), 256);
    EXPECT_EQ(eightBack, eight);
    EXPECT_EQ(pageBack, page);
    Bytes whole(256);
    eeprom.read(0, whole.data(), 256);
    Bytes expected(256, 0xFF);
    std::copy(eight.begin(), eight.end(), expected.begin() + 0x10);
    EXPECT_EQ(whole, expected);
    EXPECT_EQ(board->channel(0).faults(), std::vector<std::string>{});
}

// Past 16 MB through the FTDI master, both ways a part reaches there: pages programmed on each
// side of the line, read back in one run across it; the bottom of the chip, where a wrapped
// 3-byte address would land, keeps what it held.
TEST(SimFtdiLink, AFlashOver16MBIsWrittenAndReadAcrossTheLine)
{
    for (const char *part : {"W25Q256", "W25Q512"}) {
        SCOPED_TRACE(part);
        auto board = std::make_shared<SimFtdi>(chip("FT232H"));
        auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create(part));
        std::fill(flash->memory().begin(), flash->memory().begin() + 0x2000, 0x00);
        board->channel(0).insert(flash);
        auto spi = std::make_shared<FtdiSpiMaster>(std::make_unique<SimFtdiLink>(board, 0), 30'000'000);
        SpiFlashChipAccess access(spi, SpiFlashIdentity::identify(*spi).type());
        Bytes pages(0x200);
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i] = static_cast<uint8_t>(i * 13 + 1);
        access.write(0xFFFF00, pages.data(), 0x100);
        access.write(0x1000000, pages.data() + 0x100, 0x100);
        Bytes back(pages.size());
        access.read(0xFFFF00, back.data(), static_cast<uint32_t>(back.size()));
        EXPECT_EQ(back, pages);
        access.erase(0x1000000, 4096);
        EXPECT_EQ(flash->memory()[0x1000000], 0xFF);
        EXPECT_EQ(flash->memory()[0xFFFFFF], pages[0xFF]);
        EXPECT_EQ(Bytes(flash->memory().begin(), flash->memory().begin() + 0x2000), Bytes(0x2000, 0x00));
        EXPECT_FALSE(flash->inFourByteMode());
        EXPECT_EQ(board->channel(0).faults(), std::vector<std::string>{});
    }
}
