// kavlet-cli adapters --self-test as a user runs it: on the CH341A model it prints the model's
// own figures, each with how it was measured; on anything else it says why not.
#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

namespace {

using CliTestData::contains;

TEST(SelfTestCliTest, TheModelsFiguresComeOutNamedWithHowTheyWereMeasured)
{
    CliRunner cli;
    const CliResult result = cli.run({"--adapter", "simulator:ch341", "adapters", "--self-test"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err, "simulated CH341A")) << result.err;
    for (const char *line : {"on the model's virtual clock", "SPI byte time: 14.70 us (runs from 14.70 to 14.70 us)",
                             "32 packets of 31 bytes timed against 1", "Held answers: 1 (runs from 1 to 1)",
                             "not taken within 50 ms", "nothing was sent to a selected chip"})
        EXPECT_TRUE(contains(result.out, line)) << line << " missing from:\n" << result.out;
}

TEST(SelfTestCliTest, AnythingButACh341aOrTheWrongCommandIsRefused)
{
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {{"--adapter", "simulator", "adapters", "--self-test"}, 3, "'simulator' is not a CH341A"},
        {{"--adapter", "simulator:spidev", "adapters", "--self-test"}, 3, "is not a CH341A"},
        {{"--self-test", "detect"}, 2, "--self-test is for the adapters command"},
        {{"--adapter", "simulator:ch341", "--self-test", "devices"}, 2, "--self-test is for the adapters command"},
    };
    CliRunner cli;
    for (const Case &run : cases) {
        const CliResult result = cli.run(run.arguments);
        EXPECT_EQ(result.status, run.status) << run.message;
        EXPECT_TRUE(contains(result.err, run.message)) << result.err;
        EXPECT_EQ(result.out, "") << "no figure without a self-test";
    }
}

} // namespace
