#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

// kavlet-cli check over each fault the simulator's faults file gives, through the CH341A model
// and a kernel bus model: the exit status, the finding, and the chip as it was.
struct CheckCase {
    const char *adapter;
    const char *device;
    size_t bytes;
    const char *faults;
    int status;
    const char *says;
};

void PrintTo(const CheckCase &c, std::ostream *out)
{
    *out << c.adapter << ' ' << c.device << " '" << c.faults << "'";
}

const CheckCase kCases[] = {
    {"simulator:ch341", "24C02", 256, "", 0, "Stable: every read of the 24C02 agreed.\n"},
    {"simulator:ch341", "W25Q32", 4u << 20, "", 0, "JEDEC ID: EF 40 16, the same in 5 reads\n"},
    {"simulator:spidev", "25LC040", 512, "", 0, "Stable: every read of the 25LC040 agreed.\n"},
    {"simulator:ch341", "24C02", 256, "bad-contact 300 2", 1, "Unstable: Single bits flip between reads"},
    {"simulator:i2c-dev", "24C02", 256, "bad-contact 100 2", 1, "Unstable: What identifies the chip changes"},
    {"simulator:ch341", "W25Q32", 4u << 20, "bad-contact 20000 2", 1, "Unstable: Single bits flip between reads"},
    {"simulator:spidev", "M25P20", 256u << 10, "bad-contact 20000 2", 1, "Unstable: Single bits flip between reads"},
    {"simulator:ch341", "24C02", 256, "floating", 1, "Unstable: Nothing answers: no power to the chip"},
    {"simulator:i2c-dev", "24C02", 256, "stuck-low", 1, "Unstable: Every byte reads 00: a data line shorted"},
    {"simulator:ch341", "W25Q32", 4u << 20, "floating", 1, "Unstable: Every byte reads FF: no power to the chip"},
    {"simulator:spidev", "W25Q32", 4u << 20, "stuck-low", 1, "Unstable: Every byte reads 00"},
    {"simulator:ch341", "W25Q32", 4u << 20, "late-bit", 1, "Unstable: The bits arrive shifted by one"},
    {"simulator:ch341", "24C02", 256, "second-master 100 2", 1, "Unstable: Data changes while being read"},
    {"simulator:spidev", "W25Q32", 4u << 20, "second-master 3000 2", 1, "Unstable: Data changes while being read"},
    {"simulator:ch341", "93C66-x16", 512, "bad-contact 300 2", 1, "Unstable: Single bits flip between reads"},
    // A 93Cxx's dummy 0 comes a bit late, or never, or at once: the probe names each.
    {"simulator:spidev", "93C66-x16", 512, "late-bit", 1, "the part answers a READ after 9 address bits, as a 93C56 (x8)"},
    {"simulator:ch341", "93C66-x16", 512, "second-master 100 2", 1, "Unstable: Data changes while being read"},
    {"simulator:spidev", "93C66-x16", 512, "missing", 1, "no part answers on the Microwire socket: DO never drives"},
    {"simulator:ch341", "93C66-x16", 512, "floating", 1, "Unstable: Nothing answers: no power to the chip"},
    {"simulator:ch341", "93C66-x16", 512, "stuck-low", 1, "DO reads 0 after 0 address bits of a READ"},
};

class CheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTest, TheReportNamesWhatTheReadsShow)
{
    const CheckCase &c = GetParam();
    CliRunner cli;
    const std::vector<uint8_t> chip = randomImage(c.bytes, 31);
    CliRunner::writeBytes(cli.chipFile(c.device), chip);
    std::ofstream(cli.home() + "/data/kavlet/" + c.device + ".faults") << c.faults << "\n";

    const CliResult result = cli.run({"--adapter", c.adapter, "--device", c.device, "check"});

    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, c.says)) << result.out << result.err;
    EXPECT_EQ(contains(result.out, "Stable:"), c.status == 0) << result.out;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile(c.device)), chip) << "check only reads";
}

INSTANTIATE_TEST_SUITE_P(EachFault, CheckTest, ::testing::ValuesIn(kCases));

} // namespace
