// The CH341A's Microwire side against the model of the device with a 93Cxx part on its pins:
// what the part takes, how many round trips a word and a read cost, what the packets hold, and
// what a pulled cable leaves the caller with.
#include "Ch341aMicrowireMaster.h"
#include "Ch341aMicrowireStream.h"
#include "Microwire93ChipAccess.h"
#include "MicrowireError.h"
#include "RecordingPipe.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimMicrowireEeprom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

class Ch341aMicrowireTest : public ::testing::Test {
protected:
    Ch341aMicrowireTest()
        : far(std::make_shared<SimCh341a>(std::make_shared<SimByteBus>())),
          pipe(std::make_shared<RecordingPipe>(far)),
          master(std::make_shared<Ch341aMicrowireMaster>(pipe))
    {
        for (std::size_t i = 0; i < part->memory().size(); ++i)
            part->memory()[i] = static_cast<uint8_t>(i * 7 + 1);
        far->spi().insertMicrowire(part);
    }

    std::shared_ptr<SimMicrowireEeprom> part =
        std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(2048, 16));
    std::shared_ptr<SimCh341a> far;
    std::shared_ptr<RecordingPipe> pipe;
    std::shared_ptr<Ch341aMicrowireMaster> master;
    Microwire93ChipAccess access{master, Microwire93Type::byName("93C86-x16"), 3300};
};

} // namespace

TEST_F(Ch341aMicrowireTest, ReadsTheWholePartARunARoundTrip)
{
    Bytes back(2048);
    for (uint32_t address = 0; address < 2048; address += access.readRun(address))
        access.read(address, back.data() + address, access.readRun(address));
    EXPECT_EQ(back, part->memory());
    EXPECT_EQ(master->roundTrips(), 1u + 2048 / Microwire93ChipAccess::kReadRun) << "the probe, then a run each";
    EXPECT_TRUE(far->spi().faults().empty());
    EXPECT_TRUE(far->faults().empty());
    // Every packet the stream command, 30 commands and END, but the last of each run.
    unsigned shortPackets = 0;
    for (const Bytes &transfer : pipe->sent) {
        ASSERT_EQ(transfer.size() % 32, 0u);
        for (std::size_t packet = 0; packet < transfer.size(); packet += 32) {
            EXPECT_EQ(transfer[packet], 0xAB);
            const auto end = std::find(transfer.begin() + packet + 1, transfer.begin() + packet + 32, 0x20);
            ASSERT_NE(end, transfer.begin() + packet + 32);
            shortPackets += end != transfer.begin() + packet + 31;
        }
    }
    EXPECT_LE(shortPackets, master->roundTrips());
}

// The first word's cycle is polled up to the longest write time, the next ones for as long as
// the last took: one round trip a word at the part's own pace (the model's typical 4 ms). A part
// that slows down is polled on in round trips of their own; one that never gets ready is told
// once the longest time has passed.
TEST_F(Ch341aMicrowireTest, WritesAWordInOneRoundTripPollingItsCycleOnTheAdapter)
{
    Bytes back(2);
    access.read(0, back.data(), 2);
    const Bytes word = {0xBE, 0xEF};
    struct Step {
        uint32_t address;
        std::chrono::microseconds cycle;
        unsigned roundTrips;
        std::chrono::microseconds least, most;
    };
    // 500 us a USB transfer on this model.
    const Step steps[] = {
        {0x7FE, 4ms, 1, 10ms, 11500us}, // the first polled to the longest write time
        {0x000, 4ms, 1, 4ms, 5ms},
        {0x100, 6ms, 4, 6ms, 9ms}, // the window, polls for another 2 ms, then EWDS again
        {0x200, 6ms, 1, 6ms, 9ms}, // polled longer than that took, and found ready in it
        {0x300, 6ms, 1, 6ms, 7ms},
    };
    for (const Step &step : steps) {
        part->setWriteCycle(step.cycle);
        const unsigned before = master->roundTrips();
        const auto start = far->elapsed();
        access.write(step.address, word.data(), 2);
        EXPECT_EQ(master->roundTrips(), before + step.roundTrips) << std::hex << step.address;
        EXPECT_GE(far->elapsed() - start, step.least) << std::hex << step.address;
        EXPECT_LT(far->elapsed() - start, step.most) << std::hex << step.address;
        EXPECT_EQ(part->memory()[step.address], 0xBE);
        EXPECT_EQ(part->memory()[step.address + 1], 0xEF);
        EXPECT_FALSE(part->writeEnabled());
    }
    // The EWDS that went with the slower word's WRITE came while it was still busy.
    EXPECT_EQ(part->faults(), std::vector<std::string>{"an instruction during the write cycle, not heard"});

    part->setWriteCycle(30ms);
    const auto start = far->elapsed();
    try {
        access.write(0x400, word.data(), 2);
        ADD_FAILURE() << "a part busy for good wrote";
    } catch (const MicrowireError &error) {
        EXPECT_THAT(error.what(), HasSubstr("still busy 10 ms after writing word 200h"));
    }
    EXPECT_GE(far->elapsed() - start, 10ms);
    EXPECT_LT(far->elapsed() - start, 20ms);
}

TEST_F(Ch341aMicrowireTest, AnEmptySocketAndAPulledCableAreTold)
{
    far->spi().insertMicrowire(nullptr);
    Bytes back(2);
    const auto failure = [&] {
        try {
            access.read(0, back.data(), 2);
        } catch (const MicrowireError &error) {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    EXPECT_THAT(failure(), HasSubstr("no part answers on the Microwire socket"));
    far->spi().insertMicrowire(part);
    far->unplugAfter(3);
    EXPECT_THAT(failure(), HasSubstr("unplugged"));
}
