#include "AdapterChooser.h"
#include "ChipAccess.h"
#include "I2cError.h"
#include "SimCh341a.h"
#include "SimCh347.h"
#include "SimFtdi.h"
#include "SimFtdiLink.h"
#include "SimSpiTarget.h"
#include "SimSpiFlash.h"
#include "SpiMaster.h"
#include "DeviceCatalogue.h"
#include "PortError.h"
#include "SimulatedAdapter.h"
#include "SimulatedSocket.h"
#include "TempFolder.h"
#include "UsbError.h"
#include "../Unprivileged.h"
#include "I2cMaster.h"
#include "NoBusSideError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

namespace {

// A flash on long wires behind an FTDI model: above a clock every byte it answers reads one bit
// wrong.
class LongWires : public SimSpiTarget {
public:
    LongWires(std::shared_ptr<SimSpiTarget> chip, std::shared_ptr<SimFtdi> board, uint32_t limitHz)
        : chip_(std::move(chip)), board_(std::move(board)), limitHz_(limitHz)
    {
    }
    void select() override { chip_->select(); }
    void deselect() override { chip_->deselect(); }
    void elapse(std::chrono::nanoseconds time) override { chip_->elapse(time); }
    uint8_t exchange(uint8_t mosi) override
    {
        const uint8_t miso = chip_->exchange(mosi);
        return board_->channel(0).clockHz() > limitHz_ ? miso ^ 0x01 : miso;
    }

private:
    std::shared_ptr<SimSpiTarget> chip_;
    std::shared_ptr<SimFtdi> board_;
    uint32_t limitHz_;
};

// A fake /proc and /dev, so no test ever reaches for real hardware.
class AdapterChooserTest : public ::testing::Test {
protected:
    std::filesystem::path proc() const { return folder_.file("proc"); }
    std::filesystem::path dev() const { return folder_.file("dev"); }
    std::filesystem::path sys() const { return folder_.file("sys"); }

    void listParport(int number, uint16_t base)
    {
        const std::filesystem::path dir = proc() / "sys/dev/parport" / ("parport" + std::to_string(number));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "base-addr") << base << "\t" << base + 0x400 << "\n";
    }

    std::string errorOf(AdapterKind kind, uint16_t base)
    {
        try {
            chooser_.choose(setting(kind), base, socket_);
        } catch (const std::runtime_error &error) {
            return error.what();
        }
        return "(no error)";
    }

    // /dev/i2c-N with the name its adapter driver gives it.
    void listI2cBus(int number, const std::string &name)
    {
        std::filesystem::create_directories(dev());
        std::ofstream(dev() / ("i2c-" + std::to_string(number))).close();
        const std::filesystem::path folder = sys() / "bus/i2c/devices" / ("i2c-" + std::to_string(number));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "name") << name << "\n";
    }

    static AdapterSetting setting(AdapterKind kind) { return {kind, -1, {}}; }

    AdapterChooser::System system()
    {
        AdapterChooser::System system;
        system.procRoot = proc();
        system.devRoot = dev();
        system.sysRoot = sys();
        system.listCh341a = [this] { return ch341s_; };
        system.openCh341a = [this](const std::string &location) -> std::shared_ptr<UsbBulkPipe> {
            if (ch341Busy_)
                throw I2cError("the CH341A at " + location + " is held by another program");
            return std::make_shared<SimCh341a>(socket_.bus());
        };
        system.listCh347 = [this](Ch347Usb::Model model) {
            return model == Ch347Usb::Model::F ? ch347Fs_ : std::vector<std::string>{};
        };
        system.openCh347 = [this](Ch347Usb::Model model, const std::string &) -> std::shared_ptr<UsbBulkPipe> {
            auto device = std::make_shared<SimCh347>(socket_.bus(), SimCh347::Options{model, 0x0102});
            device->spi().insert(flash_);
            device->spi().corruptReadsAbove(corruptAboveHz_);
            return device;
        };
        system.listFtdi = [this] { return ftdiBoards_; };
        system.openFtdi = [this](const FtdiAddress &address) -> std::shared_ptr<FtdiLink> {
            if (ftdiBoards_.empty())
                throw UsbError("no FT232H channel A found");
            SimFtdi::Options options;
            options.chip = ftdiBoards_.front().chip->name;
            options.chipSelectPin = address.chipSelect;
            auto board = std::make_shared<SimFtdi>(options);
            board->channel(address.channel).insert(std::make_shared<LongWires>(flash_, board, corruptAboveHz_));
            board->channel(address.channel).attachI2c(socket_.bus());
            return std::make_shared<SimFtdiLink>(board, address.channel);
        };
        return system;
    }

    TempFolder folder_;
    SimulatedSocket socket_{folder_.file("chips")};
    std::vector<std::string> ch341s_;
    std::vector<std::string> ch347Fs_;
    std::vector<LibFtdiLink::Board> ftdiBoards_;
    std::shared_ptr<SimSpiFlash> flash_ = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    uint32_t corruptAboveHz_ = ~0u;
    bool ch341Busy_ = false;
    AdapterChooser chooser_{system()};
};

TEST_F(AdapterChooserTest, WithoutAPortTheSimulatorTakesTheConfiguredBase)
{
    std::filesystem::create_directories(proc());
    const AdapterChoice choice = chooser_.choose(setting(AdapterKind::Auto), 0x278, socket_);
    EXPECT_TRUE(choice.simulated);
    EXPECT_EQ(choice.backend, socket_.adapter());
    EXPECT_EQ(choice.statusText, "Adapter: simulated (no parallel port at 0278, no CH341A or CH347)");
    EXPECT_EQ(socket_.adapter()->base(), 0x278);
}

TEST_F(AdapterChooserTest, ForcedSimulatorSaysSo)
{
    listParport(0, 0x3BC);
    const AdapterChoice choice = chooser_.choose(setting(AdapterKind::Simulator), 0x3BC, socket_);
    EXPECT_TRUE(choice.simulated);
    EXPECT_EQ(choice.statusText, "Adapter: simulated (chosen in the settings)");
    EXPECT_EQ(socket_.adapter()->base(), 0x3BC);
}

TEST_F(AdapterChooserTest, ForcedRealAdaptersThatFailRaiseTheirError)
{
    std::filesystem::create_directories(proc());
    EXPECT_THROW(chooser_.choose(setting(AdapterKind::Ppdev), 0x378, socket_), PortError);
    EXPECT_THROW(chooser_.choose(setting(AdapterKind::Direct), 0x378, socket_), PortError);
}

// A port that is there but cannot be opened or claimed is an error, never the simulator: the
// chip in the real socket would seem read or written.
TEST_F(AdapterChooserTest, APortThatIsThereButFailsIsAnErrorNotTheSimulator)
{
    listParport(0, 0x378);
    const std::string missing = errorOf(AdapterKind::Auto, 0x378);
    EXPECT_EQ(missing, (dev() / "parport0").string() + " does not exist: load the module ppdev");
    std::filesystem::create_directories(dev());
    std::ofstream(dev() / "parport0") << ""; // a plain file: opens, but is no port
    EXPECT_EQ(errorOf(AdapterKind::Auto, 0x378).rfind("cannot claim " + (dev() / "parport0").string(), 0), 0u);
    EXPECT_TRUE(chooser_.choose(setting(AdapterKind::Auto), 0x278, socket_).simulated) << "no port at that base";
}

// Automatic: the one CH341A plugged in when no parallel port is at the base; never a Linux
// I2C bus, which may carry the machine's own memory modules' EEPROMs; and never the simulator
// in the place of a CH341A that is there but fails, or of one among several.
TEST_F(AdapterChooserTest, AutomaticTakesTheOnlyCh341aAndNeverAnI2cBusOfItsOwn)
{
    std::filesystem::create_directories(proc());
    listI2cBus(0, "SMBus I801 adapter at efa0");
    listI2cBus(1, "CP2112 SMBus Bridge on hidraw0");
    EXPECT_TRUE(chooser_.choose(setting(AdapterKind::Auto), 0x378, socket_).simulated) << "no CH341A yet";

    ch341s_ = {"bus 1 port 4"};
    const AdapterChoice ch341 = chooser_.choose(setting(AdapterKind::Auto), 0x378, socket_);
    EXPECT_FALSE(ch341.simulated);
    EXPECT_TRUE(ch341.master);
    EXPECT_FALSE(ch341.backend);
    EXPECT_EQ(ch341.statusText, "Adapter: CH341A at simulated USB, 100 kHz");

    AdapterSetting fast = setting(AdapterKind::Auto);
    fast.kilohertz = 400;
    EXPECT_EQ(chooser_.choose(fast, 0x378, socket_).statusText, "Adapter: CH341A at simulated USB, 400 kHz");
    fast.kilohertz = 333;
    EXPECT_EQ(chooser_.choose(fast, 0x378, socket_).statusText,
              "Adapter: CH341A at simulated USB, 100 kHz (asked 333 kHz)")
        << "the fastest rate the chip has at or below the one asked";

    ch341Busy_ = true;
    EXPECT_EQ(errorOf(AdapterKind::Auto, 0x378), "the CH341A at bus 1 port 4 is held by another program");
    ch341Busy_ = false;
    ch341s_.push_back("bus 2 port 1");
    EXPECT_EQ(errorOf(AdapterKind::Auto, 0x378).rfind("2 USB adapters are plugged in (2 CH341A, 0 CH347): choose one", 0), 0u);

    listParport(0, 0x378);
    EXPECT_EQ(errorOf(AdapterKind::Auto, 0x378), (dev() / "parport0").string() + " does not exist: load the module ppdev")
        << "the parallel port at the base comes first";
}

// A CH341A as the system finds it: where it sits, however it was asked for.
class LocatedCh341a : public SimCh341a {
public:
    LocatedCh341a(std::shared_ptr<SimByteBus> bus, std::string location)
        : SimCh341a(std::move(bus)), location_(std::move(location))
    {
    }
    std::string location() const override { return location_; }

private:
    std::string location_;
};

// "ch341" and "ch341:bus 1 port 4" reached one adapter under two locks, so two Kavlets could
// drive it at once.
TEST_F(AdapterChooserTest, OneCh341aHasOneLockWhateverNameReachedIt)
{
    std::filesystem::create_directories(proc());
    ch341s_ = {"bus 1 port 4"};
    AdapterChooser::System located = system();
    located.openCh341a = [this](const std::string &location) -> std::shared_ptr<UsbBulkPipe> {
        return std::make_shared<LocatedCh341a>(socket_.bus(), location.empty() ? ch341s_.front() : location);
    };
    const AdapterChooser chooser(located);
    const AdapterChoice automatic = chooser.choose(setting(AdapterKind::Auto), 0x378, socket_);
    const AdapterChoice any = chooser.choose(setting(AdapterKind::Ch341), 0x378, socket_);
    const AdapterChoice named = chooser.choose({AdapterKind::Ch341, -1, "bus 1 port 4"}, 0x378, socket_);
    EXPECT_EQ(named.lockName, "CH341A at bus 1 port 4");
    EXPECT_EQ(any.lockName, named.lockName);
    EXPECT_EQ(automatic.lockName, named.lockName);
    EXPECT_NE(chooser.choose({AdapterKind::Ch341, -1, "bus 2 port 1"}, 0x378, socket_).lockName, named.lockName);
}

// The self-test's choice: auto means the one CH341A, even beside a parallel port; anything
// that is not a CH341A, or no single one to pick, is an error, never another adapter.
TEST_F(AdapterChooserTest, ACh341aIsChosenOnlyWhereThereIsExactlyOne)
{
    listParport(0, 0x378);
    struct Case {
        std::vector<std::string> plugged;
        AdapterKind kind;
        const char *error; // empty: a CH341A is chosen
    };
    const Case cases[] = {
        {{"bus 1 port 4"}, AdapterKind::Auto, ""},
        {{"bus 1 port 4"}, AdapterKind::Ch341, ""},
        {{}, AdapterKind::SimulatedCh341, ""},
        {{}, AdapterKind::Auto, "no CH341A found"},
        {{"bus 1 port 4", "bus 2 port 1"}, AdapterKind::Auto, "several CH341A plugged in"},
        {{"bus 1 port 4"}, AdapterKind::Ppdev, "is not a CH341A"},
        {{"bus 1 port 4"}, AdapterKind::SimulatedSpiDev, "is not a CH341A"},
    };
    for (const Case &run : cases) {
        SCOPED_TRACE(setting(run.kind).text() + " with " + std::to_string(run.plugged.size()) + " plugged in");
        ch341s_ = run.plugged;
        try {
            const AdapterChoice choice = chooser_.chooseCh341a(setting(run.kind), socket_);
            EXPECT_STREQ(run.error, "");
            EXPECT_TRUE(choice.usbPipe);
            EXPECT_EQ(choice.simulated, run.kind == AdapterKind::SimulatedCh341);
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(run.error), std::string::npos) << error.what();
            EXPECT_STRNE(run.error, "");
        }
    }
}

// A named bus is opened at once, so what is wrong with it shows before any operation; an I2C
// bus is marked as shared, so writes to it are confirmed first.
TEST_F(AdapterChooserTest, ANamedI2cBusIsOpenedAtOnceAndMarkedAsShared)
{
    listI2cBus(3, "i2c-tiny-usb at bus 001 device 007");
    std::string error;
    try {
        chooser_.choose({AdapterKind::I2cDev, 3, {}}, 0x378, socket_);
    } catch (const std::runtime_error &failure) {
        error = failure.what();
    }
    EXPECT_EQ(error.rfind((dev() / "i2c-3").string() + " (i2c-tiny-usb at bus 001 device 007) is not an I2C bus", 0), 0u)
        << error;

    const AdapterChoice simulated = chooser_.choose(setting(AdapterKind::SimulatedI2cDev), 0x378, socket_);
    EXPECT_TRUE(simulated.master);
    EXPECT_TRUE(simulated.sharedBus);
    EXPECT_TRUE(simulated.simulated);
    EXPECT_NE(simulated.statusText.find("(Kavlet simulated I2C adapter)"), std::string::npos) << simulated.statusText;
}

// The CH341A model carries both buses over one device; spidev only SPI; the parallel port none,
// and a SPI chip asked of it is refused naming the adapters that have one.
TEST_F(AdapterChooserTest, EachAdapterHasTheSidesItsHardwareHas)
{
    const AdapterChoice ch341 = chooser_.choose(setting(AdapterKind::SimulatedCh341), 0x378, socket_);
    EXPECT_TRUE(ch341.master);
    EXPECT_TRUE(ch341.spi);
    const AdapterChoice spidev = chooser_.choose(setting(AdapterKind::SimulatedSpiDev), 0x378, socket_);
    EXPECT_FALSE(spidev.hasI2cSide());
    EXPECT_TRUE(spidev.spi);
    EXPECT_FALSE(spidev.usbPipe) << "the self-test's pipe is the CH341A's alone";
    const AdapterChoice parallel = chooser_.choose(setting(AdapterKind::Simulator), 0x378, socket_);
    EXPECT_FALSE(parallel.spi);
    try {
        parallel.chipAccess(*DeviceCatalogue::findByName("W25Q32"), true);
        FAIL() << "a SPI chip on the parallel port";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("has no SPI side"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("simulator:spidev"), std::string::npos) << error.what();
    }
    // The other way round, in byte mode and fast alike: once "no port adapter is set up".
    for (const char *name : {"24C02", "24C256", "SDA3526"}) {
        for (const bool fast : {false, true}) {
            try {
                spidev.chipAccess(*DeviceCatalogue::findByName(name), fast);
                ADD_FAILURE() << name << " on spidev";
            } catch (const NoBusSideError &error) {
                EXPECT_NE(std::string(error.what()).find("has no I2C side"), std::string::npos) << error.what();
                EXPECT_NE(std::string(error.what()).find("simulator:i2c-dev"), std::string::npos) << error.what();
            }
        }
    }
}

// Long wires: the fastest clocks read wrong. Without a clock asked the CH347 steps down until the
// chip reads as it does at the slowest, and says so; with one asked it runs what was asked.
TEST_F(AdapterChooserTest, TheOnlyCh347IsTakenAndItsSpiClockIsTheFastestThatReadsAsASlowOne)
{
    std::filesystem::create_directories(proc());
    ch347Fs_ = {"bus 2 port 1"};
    corruptAboveHz_ = 15'000'000;
    for (std::size_t at = 0; at < 8192; ++at)
        flash_->memory()[at] = static_cast<uint8_t>(at * 3);
    const AdapterChoice choice = chooser_.choose(setting(AdapterKind::Auto), 0x378, socket_);
    EXPECT_FALSE(choice.simulated);
    EXPECT_EQ(choice.statusText, "Adapter: CH347F at simulated USB, I2C at 100 kHz");
    EXPECT_EQ(choice.lockName, "CH347F at simulated USB");
    std::string note;
    const std::unique_ptr<ChipAccess> chip = choice.chipAccess(*DeviceCatalogue::findByName("W25Q32"), true, false, &note);
    EXPECT_EQ(note, "reads at 60 MHz, 30 MHz were not stable; using 15 MHz");
    EXPECT_EQ(choice.spi->clockHz(), 15'000'000u);
    std::vector<uint8_t> back(8192);
    chip->read(0, back.data(), back.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), flash_->memory().begin()));

    AdapterSetting asked = setting(AdapterKind::Ch347);
    asked.kilohertz = 20000;
    const AdapterChoice fixed = chooser_.choose(asked, 0x378, socket_);
    EXPECT_EQ(fixed.spiText, "SPI at 15000 kHz (asked 20000 kHz)");
    EXPECT_EQ(fixed.statusText, "Adapter: CH347F at simulated USB, I2C at 1000 kHz (asked 20000 kHz)");
    EXPECT_FALSE(fixed.settleSpiClock);

    ch347Fs_.clear();
    EXPECT_EQ(errorOf(AdapterKind::Ch347, 0x378).rfind("no CH347 found (USB 1a86:55db", 0), 0u);
}

// An FTDI chip's USB ids are not a programmer's: the automatic choice passes it by. Named, one
// channel carries both sides; its SPI clock follows the CH347's rule.
TEST_F(AdapterChooserTest, AnFtdiBoardIsUsedOnlyWhenNamedWithBothSidesOnOneChannel)
{
    std::filesystem::create_directories(proc());
    ftdiBoards_ = {{&FtdiUsb::byName("FT232H"), "1-2", "FT5KV1A3"}};
    EXPECT_TRUE(chooser_.choose(setting(AdapterKind::Auto), 0x378, socket_).simulated);

    corruptAboveHz_ = 10'000'000;
    for (std::size_t at = 0; at < 8192; ++at)
        flash_->memory()[at] = static_cast<uint8_t>(at * 5);
    const AdapterChoice choice = chooser_.choose(setting(AdapterKind::Ftdi), 0x378, socket_);
    EXPECT_FALSE(choice.simulated);
    EXPECT_EQ(choice.statusText, "Adapter: FT232H channel A (simulated), I2C at 100 kHz");
    EXPECT_EQ(choice.lockName, "FT232H channel A (simulated)");
    std::string note;
    const std::unique_ptr<ChipAccess> flash = choice.chipAccess(*DeviceCatalogue::findByName("W25Q32"), true, false, &note);
    EXPECT_EQ(note, "reads at 30 MHz, 15 MHz were not stable; using 10 MHz");
    EXPECT_EQ(choice.spi->clockHz(), 10'000'000u);
    std::vector<uint8_t> back(8192);
    flash->read(0, back.data(), back.size());
    EXPECT_TRUE(std::equal(back.begin(), back.end(), flash_->memory().begin()));
    socket_.insert(*DeviceCatalogue::findByName("24C02")).setByte(0x20, 0x5A);
    const std::unique_ptr<ChipAccess> eeprom = choice.chipAccess(*DeviceCatalogue::findByName("24C02"), true);
    uint8_t byte = 0;
    eeprom->read(0x20, &byte, 1);
    EXPECT_EQ(byte, 0x5A);

    AdapterSetting asked = *AdapterSetting::parse("ftdi:FT5KV1A3:cs4");
    asked.kilohertz = 400;
    const AdapterChoice fixed = chooser_.choose(asked, 0x378, socket_);
    EXPECT_EQ(fixed.statusText, "Adapter: FT232H channel A (simulated), I2C at 400 kHz");
    EXPECT_EQ(fixed.spiText, "SPI at 400 kHz");
    EXPECT_FALSE(fixed.settleSpiClock);
    EXPECT_EQ(fixed.spi->run({{{0x9F}, 3}}).at(0), (std::vector<uint8_t>{0xEF, 0x40, 0x16})) << "chip select on ADBUS4";

    ftdiBoards_ = {{&FtdiUsb::byName("FT2232H"), "1-3", ""}};
    const AdapterChoice dual = chooser_.choose(*AdapterSetting::parse("ftdi:B"), 0x378, socket_);
    EXPECT_FALSE(dual.hasI2cSide());
    EXPECT_EQ(dual.statusText, "Adapter: FT2232H channel B (simulated), SPI only (I2C needs open-drain outputs, "
                               "which the FT2232H lacks and an FT232H has)");
    ftdiBoards_.clear();
    EXPECT_EQ(errorOf(AdapterKind::Ftdi, 0x378), "no FT232H channel A found");
}

TEST_F(AdapterChooserTest, TheListShowsWhatTheSystemHasThenTheSimulators)
{
    listParport(0, 0x378);
    listI2cBus(1, "CP2112 SMBus Bridge on hidraw0");
    ch341s_ = {"bus 1 port 4"};
    ch347Fs_ = {"bus 2 port 1"};
    ftdiBoards_ = {{&FtdiUsb::byName("FT232H"), "1-2", "FT5KV1A3"}, {&FtdiUsb::byName("FT2232H"), "1-3", ""}};
    std::vector<std::string> texts;
    for (const AdapterListing &listing : chooser_.list())
        texts.push_back(listing.setting.text() + " = " + listing.description);
    const std::vector<std::string> expected = {
        "ppdev = parallel port /dev/parport0 at 0378 (choose its base under Setup)",
        "ch341:bus 1 port 4 = CH341A USB adapter at bus 1 port 4",
        "ch347:bus 2 port 1 = CH347F USB adapter at bus 2 port 1",
        "ftdi:FT5KV1A3:A = FT232H channel A USB adapter at 1-2 (serial FT5KV1A3)",
        "ftdi:1-3:A = FT2232H channel A USB adapter at 1-3",
        "ftdi:1-3:B = FT2232H channel B USB adapter at 1-3",
        "i2c-dev:1 = I2C bus " + (dev() / "i2c-1").string() + " (CP2112 SMBus Bridge on hidraw0)",
        "simulator = simulated parallel-port adapter with simulated chips",
        "simulator:ch341 = simulated CH341A in front of the same simulated chips",
        "simulator:ch347 = simulated CH347T in front of the same simulated chips",
        "simulator:i2c-dev = simulated I2C bus in front of the same simulated chips",
        "simulator:spidev = simulated Linux SPI bus in front of the simulated SPI chips",
        "simulator:serprog = simulated serprog board in front of the simulated SPI chips",
        "simulator:ftdi = simulated FTDI FT232H in front of the same simulated chips",
    };
    EXPECT_EQ(texts, expected);
}

TEST(AdapterSettingTest, ParsesEveryFormAndGivesItBack)
{
    for (const char *text : {"auto", "ppdev", "direct", "ch341", "ch341:bus 1 port 4.2", "i2c-dev:12", "simulator",
                             "simulator:ch341", "simulator:i2c-dev", "spidev:0.1", "simulator:spidev", "ch347",
                             "ch347:bus 3 port 2", "simulator:ch347", "serprog:/dev/ttyACM0",
                             "serprog:/dev/ttyACM0:115200", "serprog:tcp:127.0.0.1:5000", "simulator:serprog",
                             "ftdi", "ftdi:FT5KV1A3", "ftdi:1-2.4:B", "ftdi:FT5KV1A3:D:cs5", "simulator:ftdi"}) {
        const std::optional<AdapterSetting> setting = AdapterSetting::parse(text);
        ASSERT_TRUE(setting) << text;
        EXPECT_EQ(setting->text(), text);
    }
    EXPECT_EQ(AdapterSetting::parse("I2C-DEV:3")->bus, 3);
    EXPECT_EQ(AdapterSetting::parse("spidev:2.3")->chipSelect, 3);
    for (const char *bad : {"", "i2c-dev", "i2c-dev:", "i2c-dev:x1", "ch341:", "serial", "simulator:usb", "spidev",
                            "spidev:0", "spidev:0.", "spidev:.1", "spidev:0.1.2", "serprog", "serprog:", "ftdi:",
                            "ftdi:1-2:E", "ftdi:B:cs2"})
        EXPECT_FALSE(AdapterSetting::parse(bad)) << bad;
}

TEST(SimulatedSocketTest, EachChipTypeKeepsItsContentsInItsOwnFile)
{
    TempFolder folder;
    const DeviceEntry &c16 = *DeviceCatalogue::findByName("24C16");
    const DeviceEntry &sda = *DeviceCatalogue::findByName("SDA3526");
    {
        SimulatedSocket socket(folder.path());
        socket.save(); // empty socket: nothing to keep
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

        SimChip &chip = socket.insert(c16);
        EXPECT_EQ(chip.memory(), std::vector<uint8_t>(2048, 0xFF));
        chip.setByte(0x7FF, 0x42);
        EXPECT_EQ(&socket.insert(c16), &chip); // same type: the chip stays, unsaved bytes too
        socket.save();
        socket.insert(sda).setByte(0, 0x11);
        socket.save();
    }
    EXPECT_EQ(std::filesystem::file_size(folder.file("24C16.bin")), 2048u);
    SimulatedSocket socket(folder.path());
    EXPECT_EQ(socket.insert(c16).byteAt(0x7FF), 0x42);
    EXPECT_EQ(socket.insert(sda).byteAt(0), 0x11);
    EXPECT_EQ(socket.fileFor(sda), std::filesystem::path(folder.file("SDA3526.bin")));
}

// The simulated I2C bus once made its node in the data folder: a read-only one stopped it with
// a library's "filesystem error: cannot create directories".
TEST(SimulatedSocketTest, TheSimulatedI2cBusStartsInAReadOnlyDataFolderAndLeavesNothing)
{
    TempFolder folder;
    const std::string data = folder.file("kavlet");
    std::filesystem::create_directory(data);
    std::ofstream(data + "/24C02.bin") << std::string(256, 'K');
    std::filesystem::permissions(data + "/24C02.bin", std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    std::filesystem::permissions(data, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec
                                           | std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    Unprivileged::openToOthers(folder.path());

    const std::string read = Unprivileged::run([&]() -> std::string {
        try {
            SimulatedSocket socket(data);
            socket.insert(*DeviceCatalogue::findByName("24C02"));
            const std::shared_ptr<I2cMaster> master = socket.i2cDevMaster();
            uint8_t word = 0x10;
            uint8_t bytes[2] = {};
            I2cMessage messages[] = {{0x50, false, &word, 1}, {0x50, true, bytes, 2}};
            master->transfer(messages, 2);
            return std::string(bytes, bytes + 2);
        } catch (const std::exception &error) {
            return error.what();
        }
    });
    EXPECT_EQ(read, "KK");
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(data))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"24C02.bin"});
}

TEST(SimulatedSocketTest, WhereItsBusCannotBeMadeItSaysSoInItsOwnWords)
{
    TempFolder folder;
    std::ofstream(folder.file("not-a-folder")) << "x";
    const std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", folder.file("not-a-folder").c_str(), 1);
    // Each bus names itself: a SPI run once read "cannot set up the simulated I2C bus".
    const auto failure = [&](const std::function<void(SimulatedSocket &)> &start) {
        try {
            SimulatedSocket socket(folder.path());
            start(socket);
        } catch (const std::runtime_error &error) {
            return std::string(error.what());
        }
        return std::string();
    };
    const std::string i2c = failure([](SimulatedSocket &socket) { socket.i2cDevMaster(); });
    const std::string spi = failure([](SimulatedSocket &socket) { socket.spidevMaster(1000); });
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
    const std::string where = ": cannot make a folder in '" + folder.file("not-a-folder") + "': Not a directory";
    EXPECT_EQ(i2c, "cannot set up the simulated I2C bus" + where);
    EXPECT_EQ(spi, "cannot set up the simulated SPI bus" + where);

    std::string root;
    {
        SimulatedSocket socket(folder.path());
        root = socket.i2cDevMaster()->name();
    }
    EXPECT_EQ(root.rfind((std::filesystem::temp_directory_path() / "kavlet-i2c-dev-").string(), 0), 0u) << root;
    EXPECT_FALSE(std::filesystem::exists(root.substr(0, root.find(' ')))) << "left behind: " << root;
}

TEST(SimulatedSocketTest, ABrokenChipFileIsReportedAndTheFolderFollowsXdgDataHome)
{
    TempFolder folder;
    std::ofstream(folder.file("24C02.bin")) << "short";
    SimulatedSocket socket(folder.path());
    EXPECT_THROW(socket.insert(*DeviceCatalogue::findByName("24C02")), std::runtime_error);

    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(SimulatedSocket::defaultFolder(), std::filesystem::path(folder.file("kavlet")));
    if (saved.empty())
        ::unsetenv("XDG_DATA_HOME");
    else
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

} // namespace
