#include "RandomBytes.h"
#include "SerprogSpiMaster.h"
#include "SimSerprog.h"
#include "SimSerprogLink.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "SpiFlash.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using testing::HasSubstr;

namespace {

std::string failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const SpiError &error) {
        return error.what();
    }
    return "(no error)";
}

// The least a firmware may implement and still do SPI: no limits stated, a 16-byte buffer.
SimSerprog::Firmware minimal()
{
    SimSerprog::Firmware firmware;
    firmware.commands = {0x00, 0x01, 0x02, 0x10, 0x13};
    firmware.serialBuffer = 16;
    return firmware;
}

SimSerprog::Firmware without(uint8_t command, SimSerprog::Firmware firmware = {})
{
    firmware.commands.erase(std::remove(firmware.commands.begin(), firmware.commands.end(), command),
                            firmware.commands.end());
    return firmware;
}

class SerprogTest : public testing::Test {
protected:
    void plug(SimSerprog::Firmware firmware, const char *part = "W25Q32")
    {
        device = std::make_shared<SimSerprog>(std::move(firmware));
        chip = std::make_shared<SimSpiFlash>(SimSpiFlashSheet::byName(part));
        device->insert(chip);
        link = std::make_shared<SimSerprogLink>(device, "/dev/ttyACM0");
    }

    std::shared_ptr<SerprogSpiMaster> open(unsigned kilohertz = 0)
    {
        return std::make_shared<SerprogSpiMaster>(link, kilohertz);
    }

    std::shared_ptr<SimSerprog> device;
    std::shared_ptr<SimSpiFlash> chip;
    std::shared_ptr<SimSerprogLink> link;
};

struct Handshake {
    const char *name;
    SimSerprog::Firmware firmware;
    unsigned kilohertz;
    const char *outcome; // a piece of the refusal, or of the description
};

class SerprogHandshake : public SerprogTest, public testing::WithParamInterface<Handshake> {};

} // namespace

// What the firmware lists decides what is sent: a missing command that SPI needs is named, and
// nothing unlisted ever reaches the device.
TEST_P(SerprogHandshake, TakesWhatTheFirmwareListsAndNoMore)
{
    plug(GetParam().firmware);
    std::string outcome;
    try {
        const auto master = open(GetParam().kilohertz);
        outcome = master->description() + ", " + master->clockText();
    } catch (const SpiError &error) {
        outcome = error.what();
    }
    EXPECT_THAT(outcome, HasSubstr(GetParam().outcome));
    EXPECT_EQ(device->faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Firmwares, SerprogHandshake,
    testing::Values(
        Handshake{"Full", {}, 5000, "serprog 'sim-serprog' on /dev/ttyACM0, SPI at 3000 kHz granted"},
        Handshake{"BelowItsSlowest", {}, 100, "SPI at 250 kHz granted"},
        Handshake{"OwnClock", {}, 0, "the firmware's own clock"},
        Handshake{"Minimal", minimal(), 0, "serprog device on /dev/ttyACM0"},
        Handshake{"NoSpiOperation", without(0x13), 0, "lacks command 13h, O_SPIOP"},
        Handshake{"NoClockSetting", without(0x14), 1000, "lacks command 14h, S_SPI_FREQ"},
        Handshake{"NewerProtocol", [] { SimSerprog::Firmware f; f.interfaceVersion = 2; return f; }(), 0,
                  "protocol version 2"},
        Handshake{"ParallelOnly", [] { SimSerprog::Firmware f; f.busTypes = 0x01; return f; }(), 0, "has no SPI bus"},
        Handshake{"RefusesTheClock", [] { SimSerprog::Firmware f; f.refuses = 0x14; return f; }(), 1000,
                  "refused to set its SPI clock (NAK to command 14h)"}),
    [](const testing::TestParamInfo<Handshake> &info) { return info.param.name; });

// A chip's runs are cut to the firmware's limits, and requests never outgrow its buffer.
TEST_F(SerprogTest, ReadsAndWritesWithinWhatTheFirmwareTakes)
{
    for (const SimSerprog::Firmware &firmware : {minimal(), [] {
             SimSerprog::Firmware f;
             f.readMax = 100;
             f.writeMax = 40;
             return f;
         }()}) {
        plug(firmware);
        auto master = open();
        SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master).type());
        const std::vector<uint8_t> data = randomBytes(600, 7);
        for (uint32_t at = 0; at < data.size();) {
            const uint32_t run = access.writeRun(0x10000 + at);
            access.write(0x10000 + at, data.data() + at, run);
            at += run;
        }
        std::vector<uint8_t> back(data.size());
        for (uint32_t at = 0; at < back.size();) {
            const uint32_t run = std::min<uint32_t>(access.readRun(0x10000 + at), back.size() - at);
            access.read(0x10000 + at, back.data() + at, run);
            at += run;
        }
        EXPECT_EQ(back, data);
        EXPECT_EQ(device->faults(), std::vector<std::string>{});
    }
}

// A firmware with no read limit: a read of 16 MB and more is cut to what O_SPIOP's 24-bit
// lengths hold, here across the 16 MB line of a 32 MB part.
TEST_F(SerprogTest, AReadPastWhatA24BitLengthHoldsIsCut)
{
    SimSerprog::Firmware firmware;
    firmware.readMax = 0;
    plug(firmware, "W25Q256");
    auto master = open();
    const uint32_t count = (16u << 20) + 4096;
    const std::vector<uint8_t> data = randomBytes(count, 11);
    std::copy(data.begin(), data.end(), chip->memory().begin() + 0x1000);
    SpiFlash flash(*master, SpiFlashIdentity::identify(*master).type());
    std::vector<uint8_t> back(count);
    flash.read(0x1000, back.data(), count);
    EXPECT_TRUE(back == data);
    EXPECT_EQ(device->faults(), std::vector<std::string>{});
}

TEST_F(SerprogTest, AStatusPollAndItsWriteEnableShareOneRoundTrip)
{
    plug({});
    auto master = open();
    const unsigned before = master->roundTrips();
    master->run({{{0x06}, 0}, {{0x05}, 1}, {{0x05}, 1}});
    EXPECT_EQ(master->roundTrips(), before + 1);
}

// A device left inside a command by an earlier run (here S_SPI_FREQ, two of its four bytes
// sent) takes the first SYNCNOPs as that command's, answers it, and is then in step.
TEST_F(SerprogTest, SynchronisesWithADeviceLeftMidCommand)
{
    plug({});
    device->receive({0x14, 0x00, 0x00});
    EXPECT_NO_THROW(open(1000));
    EXPECT_EQ(device->clockHz(), 1000000u);
}

TEST_F(SerprogTest, AFailingBoardIsReportedWithWhatToDo)
{
    struct Case {
        const char *name;
        std::function<void(SimSerprog &)> fault;
        const char *message;
    };
    const std::vector<Case> cases{
        {"pulled", [](SimSerprog &d) { d.pullAfter(300); }, "went away"},
        {"silent", [](SimSerprog &d) { d.silenceAfter(300); }, "did not answer within"},
        {"refuses", [](SimSerprog &d) { d.silenceAfter(~0u); }, "refused a SPI operation"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimSerprog::Firmware firmware;
        if (std::string(c.name) == "refuses")
            firmware.refuses = 0x13;
        plug(firmware);
        if (std::string(c.name) == "refuses") {
            EXPECT_THAT(failureOf([&] { open()->run({{{0x9F}, 3}}); }), HasSubstr(c.message));
            continue;
        }
        auto master = open();
        SpiFlashChipAccess access(master, SpiFlashIdentity::identify(*master).type());
        c.fault(*device);
        const std::vector<uint8_t> data = randomBytes(4096, 3);
        EXPECT_THAT(failureOf([&] {
                        for (uint32_t at = 0; at < data.size(); at += 256)
                            access.write(at, data.data() + at, 256);
                    }),
                    HasSubstr(c.message));
    }
}
