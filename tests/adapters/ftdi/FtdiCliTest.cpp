// kavlet-cli on an FTDI board through libftdi1 and usbfs: the board a model that umockdev stands
// behind the kernel's interface, so the program reaches it as it would a real one.
#include "CliRunner.h"
#include "RandomBytes.h"
#include "SimByteBus.h"
#include "SimChip.h"
#include "SimFtdi.h"
#include "SimSpiFlash.h"
#include "UmockdevFtdi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

// An FT232H at 1-2 with a small flash (the model's real-time waits stay short) on its SPI pins and
// a 24C02 on its I2C pins.
class FtdiCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        board->channel(0).insert(flash);
        eeprom = bus->insertChip(SimChip::create("24C02"));
        board->channel(0).attachI2c(bus);
        usb.plug(2, board);
    }

    // A write of a random image through the board named.
    CliResult writeImage(const std::string &adapter, unsigned seed)
    {
        CliRunner::writeBytes(cli.path("image.bin"), randomBytes(flash->memory().size(), seed));
        return cli.run({"--adapter", adapter, "--device", "M25P20", "--quiet", "write", "image.bin"});
    }

    UmockdevFtdi usb;
    std::shared_ptr<SimFtdi> board = std::make_shared<SimFtdi>(SimFtdi::Options{});
    std::shared_ptr<SimSpiFlash> flash{SimSpiFlash::create("M25P20")};
    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimChip *eeprom = nullptr;
    CliRunner cli;
};

} // namespace

TEST_F(FtdiCliTest, TheBoardIsListedDetectedOnBothBusesReadAndWritten)
{
    const CliResult adapters = cli.run({"adapters"});
    ASSERT_EQ(adapters.status, 0) << adapters.err;
    EXPECT_THAT(adapters.out, HasSubstr("--adapter ftdi:FT5KV1A3:A\n    FT232H channel A USB adapter at 1-2 (serial FT5KV1A3)"));

    const CliResult spi = cli.run({"--adapter", "ftdi", "--bus", "spi", "detect"});
    ASSERT_EQ(spi.status, 0) << spi.err;
    EXPECT_THAT(spi.out, HasSubstr("M25P20"));
    EXPECT_THAT(spi.err, HasSubstr("Adapter: FT232H channel A at 1-2 (serial FT5KV1A3), I2C at 100 kHz"));
    const CliResult i2c = cli.run({"--adapter", "ftdi:1-2", "--speed", "400", "--bus", "i2c", "detect"});
    ASSERT_EQ(i2c.status, 0) << i2c.err;
    EXPECT_THAT(i2c.out, HasSubstr("0x50"));
    EXPECT_THAT(i2c.err, HasSubstr("I2C at 400 kHz"));

    flash->memory() = randomBytes(flash->memory().size(), 1);
    const CliResult read = cli.run({"--adapter", "ftdi:FT5KV1A3", "--speed", "15000", "--device", "M25P20", "read", "flash.bin"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_THAT(read.err, HasSubstr("SPI at 15000 kHz"));
    EXPECT_TRUE(CliRunner::readBytes(cli.path("flash.bin")) == flash->memory());

    const Bytes image = randomBytes(256, 2);
    CliRunner::writeBytes(cli.path("eeprom.bin"), image);
    const CliResult write = cli.run({"--adapter", "ftdi", "--device", "24C02", "--no-backup", "write", "eeprom.bin"});
    ASSERT_EQ(write.status, 0) << write.err;
    EXPECT_TRUE(eeprom->memory() == image);
    EXPECT_EQ(board->channel(0).faults(), std::vector<std::string>{});
}

// Pulled or gone silent half way through the page programs: the change stops with the adapter's
// failure (exit 3) and what the chip was left holding, the backup taken before it kept whole.
TEST_F(FtdiCliTest, ABoardPulledOrGoneSilentMidChangeStopsItWithTheReasonAndTheBackupKept)
{
    flash->memory().assign(flash->memory().size(), 0xFF);
    const unsigned before = board->outPackets() + board->inPackets();
    ASSERT_EQ(writeImage("ftdi", 3).status, 0);
    const unsigned whole = board->outPackets() + board->inPackets() - before;

    for (const bool pulled : {true, false}) {
        SCOPED_TRACE(pulled ? "pulled" : "silent");
        SimFtdi::Options options;
        options.serial = pulled ? "FT5KV1A4" : "FT5KV1A5";
        auto failing = std::make_shared<SimFtdi>(options);
        failing->channel(0).insert(flash);
        usb.plug(pulled ? 3 : 4, failing);
        flash->memory().assign(flash->memory().size(), 0xFF);
        std::filesystem::remove_all(cli.path("data/kavlet/backups"));
        pulled ? failing->unplugAfter(whole / 2) : failing->silentAfter(whole / 2);
        const CliResult stopped = writeImage("ftdi:" + options.serial, 4);
        EXPECT_EQ(stopped.status, 3) << stopped.err;
        const std::string where = pulled ? "1-3" : "1-4";
        EXPECT_THAT(stopped.err, HasSubstr("the FT232H channel A at " + where
                                           + (pulled ? " was unplugged" : " did not answer within")));
        EXPECT_THAT(stopped.err, HasSubstr("the chip was left partly changed"));
        EXPECT_EQ(cli.filesIn(cli.path("data/kavlet/backups")).size(), 1u);
    }
}
