#include "RecordingBackend.h"

#include "PortError.h"
#include "TPORT.h"
#include "portcon.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint16_t kData = 0x278;
constexpr uint16_t kStatus = 0x279;
constexpr uint16_t kControl = 0x27A;

using Access = RecordingBackend::Access;
Access D(uint8_t v) { return {true, kData, v}; }
Access C(uint8_t v) { return {true, kControl, v}; }
Access S(uint8_t v) { return {false, kStatus, v}; }

class LineDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PortIO.setBackend(port);
        DataPort = kData;
        StatusPort = kStatus;
        ControlPort = kControl;
    }
    void TearDown() override { PortIO.setBackend(nullptr); }

    std::shared_ptr<RecordingBackend> port = std::make_shared<RecordingBackend>();
};

// The level of SDA (last control write) at each SCL rising edge.
std::vector<int> sdaAtRisingEdges(const std::vector<Access> &accesses)
{
    std::vector<int> levels;
    int sda = -1;
    for (const Access &a : accesses) {
        if (a.write && a.address == kControl)
            sda = a.value & 1;
        if (a.write && a.address == kData && a.value == 1)
            levels.push_back(sda);
    }
    return levels;
}

} // namespace

TEST_F(LineDriverTest, PrimitivesAndConditionsWriteExactRegisterSequences)
{
    struct Case {
        const char *name;
        std::function<void()> run;
        std::vector<Access> expected;
    };
    const std::vector<Case> cases = {
        {"SdaLow", SdaLow, {C(0)}},
        {"SdaHigh", SdaHigh, {C(1)}},
        {"SclLow", SclLow, {D(0)}},
        {"SclHigh", SclHigh, {D(1)}},
        {"BusStart", BusStart, {C(1), D(1), C(0), D(0)}},
        {"BusStop", BusStop, {C(0), D(1), C(1), D(0)}},
        {"ReadAck", [] { ReadAck(); }, {C(1), D(1), S(0xEF), D(0)}},
    };
    for (const Case &c : cases) {
        port->accesses.clear();
        c.run();
        EXPECT_EQ(port->accesses, c.expected) << c.name;
    }
}

TEST_F(LineDriverTest, ReadAckTakesOnlyStatusBitFour)
{
    const std::vector<std::pair<uint8_t, uint8_t>> cases = {{0xEF, 0}, {0x00, 0}, {0x10, 1}, {0xFF, 1}, {0x6F, 0}, {0x7F, 1}};
    for (const auto &[status, expected] : cases) {
        port->statusQueue = {status};
        EXPECT_EQ(ReadAck(), expected) << "status " << int(status);
    }
}

TEST_F(LineDriverTest, SendByteWritesEveryBitAsThreeLineChanges)
{
    SendByte(0xA1);
    std::vector<Access> expected;
    for (int bit = 7; bit >= 0; --bit) {
        expected.push_back(C((0xA1 >> bit) & 1));
        expected.push_back(D(1));
        expected.push_back(D(0));
    }
    EXPECT_EQ(port->accesses, expected);
    EXPECT_EQ(sdaAtRisingEdges(port->accesses), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(LineDriverTest, ReceiveByteSamplesBitFourWhileSclIsHigh)
{
    const std::vector<std::pair<std::deque<uint8_t>, uint8_t>> cases = {
        {{0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF}, 0x00},
        {{0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}, 0xFF},
        {{0x10, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0xEF, 0x10}, 0x81},
        {{0xFF, 0x00, 0x7F, 0x6F, 0x10, 0xEF, 0x30, 0x20}, 0xAA},
    };
    for (const auto &[statuses, expected] : cases) {
        port->accesses.clear();
        port->statusQueue = statuses;
        EXPECT_EQ(ReceiveByte(), expected);
        std::vector<Access> sequence = {C(1)};
        for (uint8_t status : statuses) {
            sequence.push_back(D(1));
            sequence.push_back(S(status));
            sequence.push_back(D(0));
        }
        EXPECT_EQ(port->accesses, sequence);
    }
}

TEST_F(LineDriverTest, ReadRaisesBothRegistersWithoutDelayBeforeStart)
{
    ReadByte24C(0, 0);
    ASSERT_GE(port->accesses.size(), 6u);
    const std::vector<Access> head(port->accesses.begin(), port->accesses.begin() + 6);
    EXPECT_EQ(head, (std::vector<Access>{D(255), C(255), C(1), D(1), C(0), D(0)}));
}

TEST_F(LineDriverTest, RegistersFollowTheAddressGlobalsAtEveryAccess)
{
    SclHigh();
    DataPort = 0x378;
    StatusPort = 0x379;
    ControlPort = 0x37A;
    SclLow();
    SdaLow();
    ReadAck();
    EXPECT_EQ(port->accesses, (std::vector<Access>{D(1), {true, 0x378, 0}, {true, 0x37A, 0}, {true, 0x37A, 1},
                                                   {true, 0x378, 1}, {false, 0x379, 0xEF}, {true, 0x378, 0}}));
}

TEST(TPORTTest, RefusesAccessWithoutABackend)
{
    PortIO.setBackend(nullptr);
    EXPECT_THROW(PortIO.ReadPort(0x379), PortError);
    EXPECT_THROW(PortIO.WritePort(0x378, 1), PortError);
}
