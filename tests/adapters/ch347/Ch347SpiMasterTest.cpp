// The CH347's SPI side against the model of the device: the frames on the wire (checked against
// the layouts of WCH's driver and flashrom, written out here), what the chip sees, how many round
// trips a page costs, how close a long read runs to the wire, and what a pulled, hung or noisy
// adapter leaves the caller with.
#include "Ch347SpiMaster.h"
#include "DeviceEngine.h"
#include "OperationObserver.h"
#include "RecordingPipe.h"
#include "RecordingSpiTarget.h"
#include "SimByteBus.h"
#include "SimCh347.h"
#include "SimSpiFlash.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiOverUsb.h"
#include "SpiFlash.h"
#include "SpiFlashChipAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class Ch347SpiTest : public ::testing::Test {
protected:
    explicit Ch347SpiTest(unsigned divisor = 2) : master(pipe, Ch347Usb::Model::T, divisor)
    {
        far->spi().insert(chip);
    }

    void TearDown() override
    {
        EXPECT_EQ(far->faults(), std::vector<std::string>{});
        EXPECT_EQ(far->spi().faults(), std::vector<std::string>{});
    }

    void warmUp() { SpiOverUsb::warmUp(master, *chip, *pipe); }
    std::string failureOf(const std::vector<SpiCommand> &commands) { return SpiOverUsb::failureOf(master, commands); }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    std::shared_ptr<RecordingSpiTarget> chip = std::make_shared<RecordingSpiTarget>();
    std::shared_ptr<SimCh347> far = std::make_shared<SimCh347>(bus);
    std::shared_ptr<RecordingPipe> pipe = std::make_shared<RecordingPipe>(far);
    Ch347SpiMaster master;
};

class Ch347SpiFlashTest : public Ch347SpiTest {
protected:
    explicit Ch347SpiFlashTest(unsigned divisor = 2) : Ch347SpiTest(divisor)
    {
        far->spi().insert(flash);
        for (std::size_t at = 0; at < flash->memory().size(); ++at)
            flash->memory()[at] = static_cast<uint8_t>(at * 7 + at / 4096);
    }

    std::shared_ptr<SimSpiFlash> flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    SpiFlash protocol{master, *SpiChipTable::flashByName("W25Q32")};
};

class Ch347SpiFastTest : public Ch347SpiFlashTest {
protected:
    Ch347SpiFastTest() : Ch347SpiFlashTest(0) {}
};

Bytes frame(std::initializer_list<uint8_t> head, std::size_t length)
{
    Bytes bytes(head);
    bytes.resize(length, 0);
    return bytes;
}

} // namespace

// Byte for byte as WCH's stream_hw_cfgs and flashrom's configuration frame lay them out (the byte
// clocked out while reading is FF, where flashrom leaves 0); chip select as flashrom's frame
// (CS0 flags at 3, the delay after deselecting at 6-7); the opcode in C4, the count in C3.
TEST_F(Ch347SpiTest, TheFirstRunConfiguresTheDeviceThenFramesEachCommandInChipSelects)
{
    master.run({{{0x9F}, 3, 20us}});
    Bytes config = frame({0xC0, 26, 0, 0, 0, 0x04, 0x01}, 29);
    config[14] = 0x02;
    config[15] = 2 << 3;
    config[19] = 7;
    config[23] = 0xFF;
    const std::vector<Bytes> expected{config,
                                      frame({0xC1, 10, 0, 0x80}, 13),
                                      {0xC4, 1, 0, 0x9F},
                                      {0xC3, 4, 0, 3, 0, 0, 0},
                                      frame({0xC1, 10, 0, 0xC0, 0, 0, 20, 0}, 13)};
    // The configuration in force is read first, in an exchange of its own.
    ASSERT_EQ(pipe->sent.size(), expected.size() + 1);
    EXPECT_EQ(pipe->sent[0], (Bytes{0xCA, 1, 0, 1}));
    EXPECT_EQ(std::vector<Bytes>(pipe->sent.end() - 5, pipe->sent.end()), expected);
    ASSERT_EQ(chip->frames.size(), 1u);
    EXPECT_EQ(chip->frames[0].mosi, (Bytes{0x9F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(far->spi().clockHz(), 15'000'000u);
}

// What another program left (clock stretching and the I2C NACK bit, the slowest clock) is read
// with CA 01 first: the I2C bits stay, the SPI fields become ours.
TEST_F(Ch347SpiTest, TheConfigurationStartsFromWhatTheDeviceReports)
{
    Bytes left = frame({0xC0, 26, 0, 0, 0, 0x04, 0x01}, 29);
    left[14] = 0x02;
    left[15] = 7 << 3;
    left[19] = 7;
    left[24] = 0x30;
    far->startOut(left);
    far->startIn(512);
    ASSERT_TRUE(far->wait(100ms));
    ASSERT_TRUE(far->wait(100ms));
    master.run({{{0x05}, 1}});
    auto read = std::find(pipe->sent.begin(), pipe->sent.end(), Bytes{0xCA, 1, 0, 1});
    ASSERT_NE(read, pipe->sent.end()) << "the configuration is read first";
    auto sent = std::find_if(read, pipe->sent.end(), [](const Bytes &b) { return b[0] == 0xC0; });
    ASSERT_NE(sent, pipe->sent.end());
    EXPECT_EQ((*sent)[24], 0x30);
    EXPECT_EQ((*sent)[15], 2 << 3);
    EXPECT_EQ(far->spi().clockHz(), 15'000'000u);
}

TEST_F(Ch347SpiTest, WritesGoInFramesOfAtMost507BytesEachAcknowledgedAndTheClockChangesWithTheNextRun)
{
    warmUp();
    Bytes out(1200);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(i * 3);
    master.run({{out}});
    std::vector<std::size_t> writes;
    for (const Bytes &sent : pipe->sent) {
        EXPECT_LE(sent.size(), 510u);
        if (sent[0] == 0xC4)
            writes.push_back(sent[1] | sent[2] << 8);
    }
    EXPECT_EQ(writes, (std::vector<std::size_t>{507, 507, 186}));
    EXPECT_EQ(chip->frames.at(0).mosi, out);
    master.setDivisor(Ch347SpiMaster::divisorFor(8000));
    EXPECT_EQ(master.clockHz(), 7'500'000u);
    master.run({{{0x05}, 1}});
    EXPECT_EQ(far->spi().clockHz(), 7'500'000u);
}

TEST_F(Ch347SpiTest, TheClockAskedIsRoundedDownToADivisorAndNeverBelowTheSlowest)
{
    for (const auto &[kilohertz, hz] : {std::pair{60000u, 60'000'000u}, {59999u, 30'000'000u}, {20000u, 15'000'000u},
                                        {1000u, 937'500u}, {100u, 468'750u}})
        EXPECT_EQ(Ch347SpiMaster::clockHz(Ch347SpiMaster::divisorFor(kilohertz)), hz) << kilohertz << " kHz";
}

TEST_F(Ch347SpiFlashTest, APageProgramItsWaitAndItsFirstPollCostOneRoundTrip)
{
    EXPECT_EQ(SpiFlash::readJedecId(master), (std::array<uint8_t, 3>{0xEF, 0x40, 0x16}));
    protocol.erase(0, 4096);
    Bytes page(256);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(0xA5 ^ i);
    const unsigned before = master.roundTrips();
    protocol.program(0, page.data(), 256);
    EXPECT_EQ(master.roundTrips() - before, 1u) << "the wait runs on the device, in the deselect frame";
    EXPECT_TRUE(Bytes(flash->memory().begin(), flash->memory().begin() + 256) == page);
    Bytes back(256);
    protocol.read(0, back.data(), 256);
    EXPECT_EQ(back, page);
}

// Each page's wait passes in its deselect frame, so a run of pages shares one round trip.
TEST_F(Ch347SpiFlashTest, PagesHandedTogetherShareOneRoundTrip)
{
    protocol.erase(0, 4096);
    ASSERT_TRUE(protocol.batchesPrograms());
    Bytes pages(16 * 256);
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i] = static_cast<uint8_t>(0x5A ^ i ^ i / 256);
    const unsigned before = master.roundTrips();
    protocol.programPages(0, pages.data(), 16 * 256);
    EXPECT_EQ(master.roundTrips() - before, 1u);
    EXPECT_EQ(flash->programs(), 16u);
    EXPECT_TRUE(Bytes(flash->memory().begin(), flash->memory().begin() + 4096) == pages);
}

TEST_F(Ch347SpiFlashTest, AWaitLongerThanADeselectCarriesIsSleptByTheHostBetweenExchanges)
{
    warmUp();
    const unsigned before = master.roundTrips();
    const auto start = pipe->elapsed();
    master.run({{{0x06}}, {{0x20, 0, 0x10, 0}, 0, 100ms}, {{0x05}, 1}});
    EXPECT_EQ(master.roundTrips() - before, 2u);
    EXPECT_GE(pipe->elapsed() - start, 100ms);
    EXPECT_TRUE(std::all_of(flash->memory().begin() + 4096, flash->memory().begin() + 8192,
                            [](uint8_t b) { return b == 0xFF; }));
}

// The floor: eight clocks a byte at 60 MHz. Two answer frames held, sixteen IN transfers under
// way: the device never waits for the host.
TEST_F(Ch347SpiFastTest, AOneMegabyteReadRunsWithinTenPercentOfTheWireAtSixtyMegahertz)
{
    warmUp();
    Bytes back(1 << 20);
    const auto start = pipe->elapsed();
    protocol.read(0, back.data(), static_cast<uint32_t>(back.size()));
    const auto took = pipe->elapsed() - start;
    EXPECT_TRUE(back == Bytes(flash->memory().begin(), flash->memory().begin() + back.size()));
    const auto wire = std::chrono::microseconds(back.size() * 8 / 60);
    EXPECT_LT(took, wire * 110 / 100) << "wire " << wire.count() << " us";
}

// Long runs pay the USB latency less often, but the window looks at its events only between two:
// at the slowest clock a run must stay as short as the 4 KB ones that took 70 ms there.
TEST_F(Ch347SpiFastTest, AReadThroughTheEngineLetsTheWindowLookWithinATenthOfASecondAtEveryClock)
{
    struct Looks : OperationObserver {
        explicit Looks(const UsbBulkPipe &pipe) : pipe(pipe) {}
        void pumpEvents() override
        {
            const auto now = pipe.elapsed();
            if (last)
                longest = std::max(longest, now - *last);
            last = now;
        }
        void showProgress(int, uint32_t) override {}
        void showData(uint8_t) override {}
        const UsbBulkPipe &pipe;
        std::optional<std::chrono::microseconds> last;
        std::chrono::microseconds longest{0};
    };
    // The fixture's master, not owned.
    SpiFlashChipAccess access(std::shared_ptr<SpiMaster>(std::shared_ptr<SpiMaster>(), &master),
                              *SpiChipTable::flashByName("W25Q32"));
    for (unsigned divisor : {0u, 3u, Ch347SpiMaster::kSlowestDivisor}) {
        master.setDivisor(divisor);
        Looks looks(*pipe);
        Bytes back;
        DeviceEngine::readRanges(access, {{0, 256 * 1024}}, looks, [&](uint8_t value) { back.push_back(value); });
        EXPECT_LT(looks.longest, 100ms) << looks.longest.count() << " us at " << Ch347SpiMaster::clockHz(divisor) << " Hz";
        EXPECT_TRUE(back == Bytes(flash->memory().begin(), flash->memory().begin() + back.size()));
        EXPECT_EQ(back.size(), 256u * 1024);
    }
}

TEST_F(Ch347SpiFastTest, ReadsAboveTheClockTheWiresCarryComeBackCorruptAndAtItWhole)
{
    far->spi().corruptReadsAbove(15'000'000);
    const Bytes expected(flash->memory().begin(), flash->memory().begin() + 4096);
    Bytes fast(4096);
    protocol.read(0, fast.data(), 4096);
    EXPECT_NE(fast, expected);
    master.setDivisor(2);
    Bytes slow(4096);
    protocol.read(0, slow.data(), 4096);
    EXPECT_EQ(slow, expected);
}

TEST_F(Ch347SpiTest, ACablePulledDuringAReadIsAnSpiErrorWithItsRemedy)
{
    warmUp();
    far->unplugAfter(3);
    const std::string message = failureOf({{{0x03, 0, 0, 0}, 100000}});
    EXPECT_THAT(message, HasSubstr("the CH347T at simulated USB was unplugged"));
    EXPECT_THAT(message, HasSubstr("plug it in again"));
}

TEST_F(Ch347SpiTest, ADeviceThatStopsAnsweringIsGivenUpOnWithinAboutASecondPastItsBusTime)
{
    warmUp();
    far->stallAfter(2);
    const auto start = pipe->elapsed();
    const std::string message = failureOf({{{0x03, 0, 0, 0}, 100000}});
    EXPECT_THAT(message, HasSubstr("did not answer within"));
    EXPECT_LT(pipe->elapsed() - start, 1500ms);
}
