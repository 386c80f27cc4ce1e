// The CH341A's SPI side against the model of the device: what the chip sees, what goes over USB,
// how many round trips a page costs, and what a pulled or hung adapter leaves the caller with.
#include "Ch341aSpiMaster.h"
#include "RecordingPipe.h"
#include "RecordingSpiTarget.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "SpiOverUsb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

Bytes patternFrom(std::size_t first, std::size_t count)
{
    Bytes bytes;
    for (std::size_t i = first; i < first + count; ++i)
        bytes.push_back(RecordingSpiTarget::pattern(i));
    return bytes;
}

Bytes counting(std::size_t count, uint8_t first = 0)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i * 7);
    return bytes;
}

class Ch341aSpiTest : public ::testing::Test {
protected:
    explicit Ch341aSpiTest(SimCh341a::Options options = {})
        : far(std::make_shared<SimCh341a>(bus, options)), pipe(std::make_shared<RecordingPipe>(far)), master(pipe)
    {
        far->spi().insert(chip);
    }

    void warmUp() { SpiOverUsb::warmUp(master, *chip, *pipe); }
    std::string failureOf(const std::vector<SpiCommand> &commands) { return SpiOverUsb::failureOf(master, commands); }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    std::shared_ptr<RecordingSpiTarget> chip = std::make_shared<RecordingSpiTarget>();
    std::shared_ptr<SimCh341a> far;
    std::shared_ptr<RecordingPipe> pipe;
    Ch341aSpiMaster master;
};

} // namespace

TEST_F(Ch341aSpiTest, BytesGoOutReversedOnTheWireAndReachTheChipAsSentAnswersComeBackTheSameWay)
{
    const auto answers = master.run({{{0x9F, 0x01, 0x80, 0x5A}, 6}});
    ASSERT_EQ(chip->frames.size(), 1u);
    EXPECT_EQ(chip->frames[0].mosi, (Bytes{0x9F, 0x01, 0x80, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], patternFrom(4, 6));
    // The device shifts bit 0 out first: the host turns each byte around.
    bool seen = false;
    for (const Bytes &transfer : pipe->sent) {
        for (std::size_t at = 0; at < transfer.size(); at += 32) {
            if (transfer[at] == 0xA8) {
                EXPECT_EQ(Bytes(transfer.begin() + at + 1, transfer.begin() + at + 5), (Bytes{0xF9, 0x80, 0x01, 0x5A}));
                seen = true;
            }
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(far->spi().faults().empty());
}

struct Shape {
    std::size_t out;
    uint32_t reads;
};

void PrintTo(const Shape &shape, std::ostream *os)
{
    *os << shape.out << " out, " << shape.reads << " read";
}

class Ch341aSpiShapeTest : public Ch341aSpiTest, public ::testing::WithParamInterface<Shape> {
};

// Every packet opens with a stream command, no packet is over 32 bytes, and a short one (which
// ends a USB transfer) only ends one.
TEST_P(Ch341aSpiShapeTest, PacketsFrameEveryLengthAndTheChipSeesOneFramePerCommand)
{
    const Shape shape = GetParam();
    const Bytes out = counting(shape.out, 0x03);
    const auto answers = master.run({{out, shape.reads}, {{0x05}, 2}});
    ASSERT_EQ(chip->frames.size(), 2u);
    Bytes expected = out;
    expected.resize(shape.out + shape.reads, 0xFF);
    EXPECT_EQ(chip->frames[0].mosi, expected);
    EXPECT_EQ(chip->frames[1].mosi, (Bytes{0x05, 0xFF, 0xFF}));
    EXPECT_EQ(answers[0], patternFrom(shape.out, shape.reads));
    EXPECT_EQ(answers[1], patternFrom(1, 2));
    for (const Bytes &transfer : pipe->sent) {
        for (std::size_t at = 0; at < transfer.size(); at += 32) {
            EXPECT_TRUE(transfer[at] == 0xA8 || transfer[at] == 0xAB) << "packet at " << at;
            const bool last = at + 32 >= transfer.size();
            EXPECT_TRUE(last || transfer.size() - at >= 32) << "a short packet inside a transfer";
        }
    }
    EXPECT_TRUE(far->spi().faults().empty());
    EXPECT_TRUE(far->faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, Ch341aSpiShapeTest,
                         ::testing::Values(Shape{1, 0}, Shape{0, 0}, Shape{4, 27}, Shape{4, 28}, Shape{31, 0},
                                           Shape{32, 0}, Shape{62, 0}, Shape{63, 1}, Shape{260, 0}, Shape{4, 4096}));

TEST_F(Ch341aSpiTest, ChipSelectRisesBetweenCommandsAndNeverDipsWhenThePinsAreSetUp)
{
    const Bytes page = counting(40);
    Bytes program = {0x02, 0x00, 0x10, 0x00};
    program.insert(program.end(), page.begin(), page.end());
    master.run({{{0x06}, 0}, {program, 0}, {{0x05}, 1}});
    master.run({{{0x04}, 0}});
    ASSERT_EQ(chip->frames.size(), 4u) << "one frame per command, none from the pin set-up";
    EXPECT_EQ(chip->frames[0].mosi, Bytes{0x06});
    EXPECT_EQ(chip->frames[1].mosi, program);
    EXPECT_EQ(chip->frames[2].mosi, (Bytes{0x05, 0xFF}));
    EXPECT_EQ(chip->frames[3].mosi, Bytes{0x04});
    for (std::size_t f = 1; f < chip->frames.size(); ++f)
        EXPECT_GE(chip->frames[f].selectedAt - chip->frames[f - 1].releasedAt, 1us);
    EXPECT_FALSE(far->spi().selected());
}

TEST_F(Ch341aSpiTest, AWriteEnableProgramWaitAndPollCostOneRoundTrip)
{
    warmUp();
    Bytes program = {0x02, 0x00, 0x01, 0x00};
    const Bytes page = counting(256);
    program.insert(program.end(), page.begin(), page.end());
    const unsigned before = master.roundTrips();
    const auto start = far->elapsed();
    master.run({{{0x06}, 0}, {program, 0, 400us}, {{0x05}, 1}});
    const auto took = far->elapsed() - start;
    EXPECT_EQ(master.roundTrips() - before, 1u);
    ASSERT_EQ(chip->frames.size(), 3u);
    EXPECT_GE(chip->frames[2].selectedAt - chip->frames[1].releasedAt, 400us) << "the program time runs on the adapter";
    // The bytes on the bus, the wait and one USB latency, with room for the pin packets.
    const auto bus = std::chrono::duration_cast<std::chrono::microseconds>(263 * far->options().spiByteTime);
    EXPECT_LT(took, bus + 400us + far->options().transferLatency + 100us);
    EXPECT_LT(took, bus + 400us + 2 * far->options().transferLatency);
}

TEST_F(Ch341aSpiTest, AWaitLongerThanTheAdapterTakesEndsTheExchangeAndTheHostWaits)
{
    warmUp();
    const unsigned before = master.roundTrips();
    master.run({{{0x06}, 0}, {{0x20, 0x00, 0x10, 0x00}, 0, 120ms}, {{0x05}, 1}});
    EXPECT_EQ(master.roundTrips() - before, 2u);
    ASSERT_EQ(chip->frames.size(), 3u);
    EXPECT_GE(chip->frames[2].selectedAt - chip->frames[1].releasedAt, 120ms);
}

// The CH341A keeps one page an exchange, its wait and poll in it, even when handed a run of pages.
TEST(Ch341aSpiFlashTest, PagesHandedTogetherStillGoOneAnExchange)
{
    auto far = std::make_shared<SimCh341a>(std::make_shared<SimByteBus>());
    std::shared_ptr<SimSpiFlash> flash = SimSpiFlash::create("W25Q32");
    far->spi().insert(flash);
    auto master = std::make_shared<Ch341aSpiMaster>(far);
    SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master, "W25Q32").type());
    EXPECT_FALSE(access.takesPageBatches());
    access.prepareChange(); // its status read
    const Bytes image = counting(4 * 256, 3);
    const unsigned before = master->roundTrips();
    access.writePages(0x1000, image.data(), 4 * 256);
    EXPECT_EQ(master->roundTrips() - before, 4u);
    EXPECT_EQ(flash->programs(), 4u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash->memory().begin() + 0x1000));
}

class Ch341aSpiSlowUsbTest : public Ch341aSpiTest {
protected:
    Ch341aSpiSlowUsbTest() : Ch341aSpiTest(SimCh341a::Options{1, 4ms, 14700ns}) {}
};

// A device holding a single answer and a USB that takes 4 ms per transfer: a long read still
// runs at the bus's pace, since the answers' IN transfers are under way before they are due.
TEST_F(Ch341aSpiSlowUsbTest, ALongReadKeepsTheBusBusyWithOneHeldAnswerAndSlowTransfers)
{
    warmUp();
    const auto start = far->elapsed();
    const auto answers = master.run({{{0x03, 0x00, 0x00, 0x00}, 8192}});
    const auto took = far->elapsed() - start;
    EXPECT_EQ(answers[0], patternFrom(4, 8192));
    const auto bus = std::chrono::duration_cast<std::chrono::microseconds>(8196 * far->options().spiByteTime);
    EXPECT_LT(took, bus * 102 / 100 + 2 * far->options().transferLatency);
    EXPECT_TRUE(far->faults().empty());
}

TEST_F(Ch341aSpiTest, APulledCableIsAnSpiErrorThatSaysWhatToDoAndStaysOne)
{
    warmUp();
    far->unplugAfter(5);
    const std::string message = failureOf({{{0x03, 0x00, 0x00, 0x00}, 1024}});
    EXPECT_THAT(message, HasSubstr("unplugged"));
    EXPECT_THAT(message, HasSubstr("plug it in again"));
    EXPECT_THAT(failureOf({{{0x05}, 1}}), HasSubstr("unplugged"));
}

TEST_F(Ch341aSpiTest, AHungAdapterIsGivenUpOnSoonAfterItsBusTime)
{
    warmUp();
    far->stallAfter(6);
    const auto start = far->elapsed();
    const std::string message = failureOf({{{0x03, 0x00, 0x00, 0x00}, 4096}});
    EXPECT_THAT(message, HasSubstr("did not answer"));
    EXPECT_LT(far->elapsed() - start, 2s);
}

// Answers of a run cut short (the process stopped mid-read) are still in the device: the next
// master takes them out before its own.
TEST_F(Ch341aSpiTest, AnswersLeftByAnEarlierRunAreNotTakenForNewOnes)
{
    far->takePacket(Bytes{0xA8, 0x12, 0x34}.data(), 3);
    const auto answers = master.run({{{0x9F}, 3}});
    EXPECT_EQ(answers[0], patternFrom(1, 3));
}
