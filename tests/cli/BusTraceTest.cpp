#include "BusTrace.h"
#include "SimulatedAdapter.h"
#include "TPORT.h"
#include "portcon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

namespace {

// What a standard I2C decoder makes of a trace: sigrok-cli's i2c decoder over the scl and
// sda wires, its annotations counted, and the data bytes read in order.
struct Decoded {
    std::map<std::string, int> counts;
    std::vector<uint8_t> dataRead;
};

Decoded decode(const std::string &vcd)
{
    const std::string command = "sigrok-cli -I vcd -i '" + vcd
                                + "' -P i2c:scl=scl:sda=sda -A i2c=start:repeat-start:stop:ack:nack:"
                                  "address-read:address-write:data-read:data-write 2>&1";
    Decoded decoded;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return decoded;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        text = text.substr(0, text.find('\n'));
        const std::string prefix = "i2c-1: ";
        if (text.rfind(prefix, 0) != 0) {
            ++decoded.counts["unexpected: " + text];
            continue;
        }
        text = text.substr(prefix.size());
        if (text.rfind("Data read: ", 0) == 0)
            decoded.dataRead.push_back(static_cast<uint8_t>(std::stoul(text.substr(11), nullptr, 16)));
        else
            ++decoded.counts[text];
    }
    ::pclose(pipe);
    return decoded;
}

bool haveSigrok()
{
    return std::system("sigrok-cli --version >/dev/null 2>&1") == 0;
}

} // namespace

// A trace of random reads decodes to the chip's bytes with every acknowledge where the bus had
// it: with the simulator's view of the chip, and with the level inferred from what the program
// senses, as on hardware.
TEST(BusTraceTest, AStandardDecoderReadsTheTraceAsTheChipHeldIt)
{
    if (!haveSigrok())
        GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli)";
    const std::string folder = ::testing::TempDir();
    for (const bool chipProbe : {true, false}) {
        SCOPED_TRACE(chipProbe ? "chip probe" : "sensed level");
        auto adapter = std::make_shared<SimulatedAdapter>(0x378);
        SimChip *chip = adapter->insertChip("24C04");
        chip->setWriteCycle(std::chrono::microseconds(0)); // the first poll is acknowledged
        for (size_t i = 0; i < chip->size(); ++i)
            chip->setByte(i, static_cast<uint8_t>(i * 29 + 3));
        DataPort = 0x378;
        StatusPort = 0x379;
        ControlPort = 0x37A;
        const std::string path = folder + "/trace.vcd";
        {
            BusTrace trace(path, "test", chipProbe ? BusTrace::LineProbe([adapter] { return adapter->chipSda(); })
                                                   : BusTrace::LineProbe());
            PortIO.setBackend(trace.wrap(adapter));
            for (unsigned address : {0x000u, 0x001u, 0x0FFu, 0x100u, 0x1A5u})
                ReadByte24C(static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address));
            WriteByte24C(1, 0x10, 0x00);
            PortIO.setBackend(nullptr);
            trace.finish();
        }
        Decoded decoded = decode(path);
        EXPECT_EQ(decoded.dataRead, (std::vector<uint8_t>{chip->byteAt(0x000), chip->byteAt(0x001),
                                                          chip->byteAt(0x0FF), chip->byteAt(0x100),
                                                          chip->byteAt(0x1A5)}));
        // Five random reads (three in block 0, two in block 1), a byte write and one poll.
        EXPECT_EQ(decoded.counts["Start"], 7);
        EXPECT_EQ(decoded.counts["Start repeat"], 5);
        EXPECT_EQ(decoded.counts["Stop"], 7);
        EXPECT_EQ(decoded.counts["Address write: 50"], 3);
        EXPECT_EQ(decoded.counts["Address read: 50"], 3);
        EXPECT_EQ(decoded.counts["Address write: 51"], 2 + 2);
        EXPECT_EQ(decoded.counts["Address read: 51"], 2);
        EXPECT_EQ(decoded.counts["Data write: 10"], 1);
        EXPECT_EQ(decoded.counts["NACK"], 5) << "one after each byte read, none elsewhere";
        EXPECT_EQ(decoded.counts["ACK"], 5 * 3 + 3 + 1);
        for (const auto &[text, count] : decoded.counts)
            EXPECT_EQ(text.rfind("unexpected", 0), std::string::npos) << text;
    }
}
