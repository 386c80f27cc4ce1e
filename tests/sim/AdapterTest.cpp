#include "SimBusFixture.h"

#include <vector>

namespace {

class AdapterTest : public SimBusFixture {};

} // namespace

TEST_F(AdapterTest, RegistersSitAtTheBaseAndEverythingElseFloats)
{
    SimulatedAdapter sim(0x278);
    sim.write(0x278, 0x81);
    sim.write(0x27A, 0x0E);
    EXPECT_EQ(sim.read(0x278), 0x81);
    EXPECT_EQ(sim.read(0x27A), 0x0E);
    EXPECT_TRUE(sim.scl());
    EXPECT_FALSE(sim.masterSda());
    EXPECT_EQ(sim.read(0x279), SimulatedAdapter::kStatusIdle);

    sim.write(0x27A, 1);
    EXPECT_EQ(sim.read(0x279), SimulatedAdapter::kStatusIdle | 0x10);

    // Another port's addresses reach nothing.
    sim.write(0x378, 0);
    sim.write(0x37A, 0);
    EXPECT_TRUE(sim.scl());
    EXPECT_TRUE(sim.masterSda());
    for (uint16_t address : {0x378, 0x379, 0x37A, 0x27B, 0x277})
        EXPECT_EQ(sim.read(address), 0xFF) << std::hex << address;

    sim.setBase(0x3BC);
    EXPECT_EQ(sim.read(0x279), 0xFF);
    EXPECT_EQ(sim.read(0x3BD) & 0xEF, SimulatedAdapter::kStatusIdle);
}

TEST_F(AdapterTest, VirtualTimeMovesOnePeriodPerAccess)
{
    SimulatedAdapter sim;
    sim.read(0x379);
    sim.write(0x378, 1);
    sim.write(0x100, 1);
    EXPECT_EQ(sim.now(), 3 * SimulatedAdapter::kAccessTime);
    sim.advance(std::chrono::microseconds(1000));
    EXPECT_EQ(sim.now(), 3 * SimulatedAdapter::kAccessTime + std::chrono::microseconds(1000));
}

TEST_F(AdapterTest, RecorderIsOffUntilSwitchedOn)
{
    adapter->insertChip("24C02");
    ReadByte24C(0, 0);
    EXPECT_TRUE(adapter->recorder().accesses().empty());
    EXPECT_TRUE(adapter->recorder().events().empty());
    record();
    ReadByte24C(0, 0);
    EXPECT_EQ(events(), "S A0+ 00+ S A1+ FF- P");
}

TEST_F(AdapterTest, StatusReadsShowTheChipPullingSdaLow)
{
    adapter->insertChip("24C02")->setByte(0x20, 0xA5);
    record();
    ASSERT_EQ(ReadByte24C(0, 0x20), 0xA5);
    std::vector<uint8_t> status;
    std::vector<bool> chipSda;
    for (const SimPortAccess &a : adapter->recorder().accesses()) {
        if (a.kind == SimPortAccess::Kind::Read) {
            status.push_back(a.value);
            chipSda.push_back(a.chipSda);
        }
    }
    // Three acknowledges, then 1010 0101, then the program's no-acknowledge.
    EXPECT_EQ(status, (std::vector<uint8_t>{0x6F, 0x6F, 0x6F, 0x7F, 0x6F, 0x7F, 0x6F, 0x6F, 0x7F, 0x6F, 0x7F, 0x7F}));
    EXPECT_EQ(chipSda, (std::vector<bool>{false, false, false, true, false, true, false, false, true, false, true, true}));
    EXPECT_TRUE(adapter->chipSda()) << "released after the stop";
}
