#include "CliRunner.h"
#include "VcdReader.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using VcdReader::Change;
using VcdReader::Vcd;

// The first read of a dump: the program raises both lines, then gives START (SDA falls while
// SCL is high) and clocks out the control byte; the chip pulls SDA low to acknowledge once
// SCL has fallen after the eighth bit.
TEST(TraceTest, RecordsTheBusAsDrivenSensedAndByTheChip)
{
    CliRunner cli;
    const CliResult dump = cli.run({"--device", "24C02", "--trace", "bus.vcd", "--quiet", "dump"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const Vcd vcd = VcdReader::parse(CliRunner::readText(cli.path("bus.vcd")));

    EXPECT_EQ(vcd.timescale, "1us");
    ASSERT_TRUE(vcd.definitionsEnded);
    std::vector<std::string> names;
    for (const auto &wire : vcd.wireById)
        names.push_back(wire.second);
    EXPECT_EQ(names, (std::vector<std::string>{"scl", "sda", "scl_driven", "sda_driven", "sda_sensed", "sda_chip"}));
    // The bus lines are defined from time 0, at rest: no decoder sees a false STOP there.
    ASSERT_GE(vcd.changes.size(), 2u);
    EXPECT_EQ(vcd.changes[0].wire + vcd.changes[0].value + std::to_string(vcd.changes[0].time), "scl10");
    EXPECT_EQ(vcd.changes[1].wire + vcd.changes[1].value + std::to_string(vcd.changes[1].time), "sda10");

    std::map<std::string, char> level;
    bool started = false;
    int risesAfterStart = 0;
    uint64_t startTime = 0;
    uint64_t ackTime = 0;
    for (const Change &change : vcd.changes) {
        if (change.value == 'x') {
            level[change.wire] = 'x';
            continue;
        }
        if (!started && change.wire == "sda_driven" && change.value == '0') {
            ASSERT_EQ(level["scl_driven"], '1') << "START needs SCL high";
            ASSERT_EQ(level["sda_driven"], '1');
            started = true;
            startTime = change.time;
        } else if (started && change.wire == "scl_driven" && change.value == '1') {
            ++risesAfterStart;
        } else if (started && change.wire == "sda_chip" && change.value == '0') {
            EXPECT_EQ(risesAfterStart, 8);
            EXPECT_EQ(level["scl_driven"], '0');
            ackTime = change.time;
            break;
        }
        level[change.wire] = change.value;
    }
    ASSERT_TRUE(started);
    ASSERT_NE(ackTime, 0u) << "the chip never acknowledged";
    // Real time: every line change is followed by at least 5 us, and 8 bits take 16 of them.
    EXPECT_GE(ackTime - startTime, 16u * 5u);
    EXPECT_LT(ackTime - startTime, 1'000'000u);

    bool sensedLow = false;
    for (const Change &change : vcd.changes)
        sensedLow = sensedLow || (change.wire == "sda_sensed" && change.value == '0');
    EXPECT_TRUE(sensedLow) << "the program never saw the acknowledge";
}

} // namespace
