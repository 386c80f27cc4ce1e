#include "CliRunner.h"
#include "CliTestData.h"
#include "OtherKavlet.h"

#include <gtest/gtest.h>

namespace {

using CliTestData::contains;
using CliTestData::randomImage;

} // namespace

// Another Kavlet writes the chip while detect waits for it: detect reports the chip as that run
// left it, not as it was when detect started, and leaves it so.
TEST(LockWaitTest, DetectReadsTheChipAsTheRunItWaitedForLeftIt)
{
    CliRunner cli;
    const std::string lockFile = cli.chipFile("24C512") + ".lock";
    CliRunner::writeBytes(cli.chipFile("24C512"), std::vector<uint8_t>(65536, 0xFF));
    OtherKavlet other(lockFile);
    const pid_t detect = cli.start({"--adapter", "simulator:i2c-dev", "--device", "24C512", "detect"});
    ASSERT_TRUE(OtherKavlet::awaitedBy(detect, lockFile));
    const std::vector<uint8_t> written = randomImage(65536, 21);
    CliRunner::writeBytes(cli.chipFile("24C512"), written);
    other.release();

    const CliResult result = cli.finishWithin(detect, std::chrono::seconds(20));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Address bytes: 2 (measured")) << result.out;
    EXPECT_TRUE(contains(result.out, "Size: 65536 bytes (measured")) << result.out;
    EXPECT_EQ(CliRunner::readBytes(cli.chipFile("24C512")), written);
}
