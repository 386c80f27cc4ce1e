#include "CliRunner.h"
#include "RandomBytes.h"
#include "SerprogPtyDevice.h"
#include "SimSerprog.h"
#include "SimSpiFlash.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

// kavlet-cli on a serprog board behind a real serial line and a real TCP port: the board a model
// at the far end of a pseudo-terminal or a loopback connection.
TEST(SerprogCliTest, ReadsAndWritesAFlashOnASerialLineAndOverTcp)
{
    for (SerprogPtyDevice::Kind kind : {SerprogPtyDevice::Kind::Pty, SerprogPtyDevice::Kind::Tcp}) {
        auto chip = std::make_shared<SimSpiFlash>(SimSpiFlashSheet::byName("W25Q32"));
        const std::vector<uint8_t> held = randomBytes(chip->memory().size(), 4);
        chip->memory() = held;
        auto device = std::make_shared<SimSerprog>(SimSerprog::Firmware{});
        device->insert(chip);
        SerprogPtyDevice board(device, kind);
        SCOPED_TRACE(board.where());
        CliRunner cli;
        const std::vector<std::string> adapter{"--adapter", "serprog:" + board.where(), "--speed", "6000"};
        auto with = [&](std::vector<std::string> rest) {
            std::vector<std::string> all = adapter;
            all.insert(all.end(), rest.begin(), rest.end());
            return all;
        };
        const CliResult read = cli.run(with({"--device", "W25Q32", "read", "dump.bin"}));
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_THAT(read.err, HasSubstr("Adapter: serprog 'sim-serprog' on "));
        EXPECT_THAT(read.err, HasSubstr("SPI at 6000 kHz"));
        EXPECT_TRUE(CliRunner::readBytes(cli.path("dump.bin")) == held);

        std::vector<uint8_t> image = held;
        image[0x1234] ^= 0xFF;
        CliRunner::writeBytes(cli.path("new.bin"), image);
        const CliResult write = cli.run(with({"--device", "W25Q32", "--no-backup", "write", "new.bin"}));
        ASSERT_EQ(write.status, 0) << write.err;
        EXPECT_TRUE(chip->memory() == image);
        EXPECT_EQ(device->faults(), std::vector<std::string>{});
    }
}

TEST(SerprogCliTest, ABoardThatIsNotThereSaysWhatToDo)
{
    CliRunner cli;
    const CliResult missing = cli.run({"--adapter", "serprog:/nonexistent/ttyACM7", "--device", "W25Q32", "read", "x"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_THAT(missing.err, HasSubstr("cannot open the serprog device /nonexistent/ttyACM7"));
    const CliResult unnamed = cli.run({"--adapter", "serprog:", "--device", "W25Q32", "read", "x"});
    EXPECT_EQ(unnamed.status, 2) << unnamed.err;
}
