// The CH341A self-test against models given known figures: it must find exactly those, select
// no chip on the way, leave the device with nothing waiting, and fail plainly when the device
// misbehaves.
#include "Ch341aSelfTest.h"
#include "UsbError.h"
#include "RecordingSpiTarget.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

struct Device {
    std::size_t heldAnswers;
    std::chrono::nanoseconds spiByteTime;
};

void PrintTo(const Device &device, std::ostream *out)
{
    *out << device.heldAnswers << " held, " << device.spiByteTime.count() << " ns a byte";
}

std::shared_ptr<SimCh341a> modelOf(const Device &device)
{
    SimCh341a::Options options;
    options.heldAnswers = device.heldAnswers;
    options.spiByteTime = device.spiByteTime;
    return std::make_shared<SimCh341a>(std::make_shared<SimByteBus>(), options);
}

std::string failureOf(const std::function<void()> &measure)
{
    try {
        measure();
    } catch (const UsbError &error) {
        return error.what();
    }
    ADD_FAILURE() << "no UsbError";
    return {};
}

class Ch341aSelfTestTest : public ::testing::TestWithParam<Device> {};

TEST_P(Ch341aSelfTestTest, FindsTheModelsFiguresWithoutSelectingItsChip)
{
    const auto far = modelOf(GetParam());
    const auto chip = std::make_shared<RecordingSpiTarget>();
    far->spi().insert(chip);
    Ch341aSelfTest test(far);

    const Ch341aSelfTest::Samples byteTime = test.spiByteTime();
    const Ch341aSelfTest::Samples held = test.heldAnswers();

    ASSERT_EQ(byteTime.values.size(), Ch341aSelfTest::kRepeats);
    const double givenUs = static_cast<double>(GetParam().spiByteTime.count()) / 1000;
    EXPECT_NEAR(byteTime.lowest(), givenUs, 0.005);
    EXPECT_NEAR(byteTime.highest(), givenUs, 0.005);
    EXPECT_EQ(held.values, std::vector<double>(Ch341aSelfTest::kRepeats, static_cast<double>(GetParam().heldAnswers)));

    EXPECT_TRUE(chip->frames.empty()) << "a chip was selected";
    for (const std::string &fault : far->spi().faults())
        EXPECT_EQ(fault, "SPI byte clocked with no chip selected");
    EXPECT_FALSE(far->takeAnswer()) << "an answer was left waiting";
    EXPECT_FALSE(far->wait(100ms)) << "a transfer was left under way";
}

INSTANTIATE_TEST_SUITE_P(Models, Ch341aSelfTestTest,
                         ::testing::Values(Device{1, 14700ns}, Device{2, 9300ns}, Device{3, 21450ns}));

TEST(Ch341aSelfTestFailureTest, SaysWhatTheDeviceDidAndLeavesNothingUnderWay)
{
    struct Case {
        const char *what;
        std::function<void(SimCh341a &)> spoil;
        std::function<void(Ch341aSelfTest &)> measure;
        const char *message;
    };
    const Case cases[] = {
        {"unplugged mid-run", [](SimCh341a &far) { far.unplugAfter(20); },
         [](Ch341aSelfTest &test) { test.spiByteTime(); }, "unplug"},
        {"hung from the start", [](SimCh341a &far) { far.stallAfter(0); },
         [](Ch341aSelfTest &test) { test.heldAnswers(); }, "did not take a pin packet"},
        {"hung after the pins", [](SimCh341a &far) { far.stallAfter(1); },
         [](Ch341aSelfTest &test) { test.heldAnswers(); }, "it took no SPI packet at all"},
        {"hung in the long run", [](SimCh341a &far) { far.stallAfter(10); },
         [](Ch341aSelfTest &test) { test.spiByteTime(); }, "did not answer within"},
    };
    for (const Case &run : cases) {
        SCOPED_TRACE(run.what);
        const auto far = modelOf({1, 14700ns});
        run.spoil(*far);
        Ch341aSelfTest test(far);
        EXPECT_THAT(failureOf([&] { run.measure(test); }), HasSubstr(run.message));
        if (far->pluggedIn()) {
            EXPECT_FALSE(far->wait(100ms)) << "a transfer was left under way";
        }
    }
}

// A device that takes packet after packet with nothing read holds no answers back as we think:
// no count is claimed for it.
TEST(Ch341aSelfTestFailureTest, ADeviceThatNeverStopsTakingGivesNoCount)
{
    const auto far = modelOf({Ch341aSelfTest::kMostHeld + 8, 14700ns});
    Ch341aSelfTest test(far);
    EXPECT_THAT(failureOf([&] { test.heldAnswers(); }), HasSubstr("packets with no answer read"));
    EXPECT_FALSE(far->takeAnswer());
}

} // namespace
