#include "AdapterSetting.h"
#include "ConfigFile.h"
#include "IoError.h"
#include "SharedState.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Saves and restores one environment variable.
class EnvGuard {
public:
    explicit EnvGuard(const char *name) : name_(name)
    {
        if (const char *value = std::getenv(name))
            saved_ = value;
    }
    ~EnvGuard()
    {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> saved_;
};

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override { std::filesystem::current_path(previousDir_); }

    std::string iniPath() const { return configHome_ + "/Kavlet.INI"; }
    void writeIni(const std::string &text)
    {
        std::filesystem::create_directories(configHome_);
        writeText(iniPath(), text);
    }

    EnvGuard xdg_{"XDG_CONFIG_HOME"};
    EnvGuard home_{"HOME"};
    TempFolder folder_;
    std::string configHome_ = folder_.file("config/nested");
    std::filesystem::path previousDir_;
};

TEST_F(ConfigFileTest, PathFollowsXdgConfigHomeElseHome)
{
    EXPECT_EQ(ConfigFile::path(), iniPath());
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(ConfigFile::path(), folder_.file(".config/Kavlet.INI"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigFile::path(), folder_.file(".config/Kavlet.INI"));
}

TEST_F(ConfigFileTest, LoadReadsPortVersionAndAdapterKind)
{
    const struct {
        const char *file; // nullptr: no file at all
        const char *portName;
        uint16_t base;
        const char *version;
        AdapterKind kind;
        unsigned kilohertz;
    } cases[] = {
        {nullptr, "Port2", 0x278, "1.1 1998", AdapterKind::Auto, 0},
        {"", "Port2", 0x278, "1.1 1998", AdapterKind::Auto, 0},
        {"[Device Port]\nPort=Port3\n", "Port3", 0x3BC, "1.1 1998", AdapterKind::Auto, 0},
        {"[Device Port]\nPort=port3\n", "port3", 0x378, "1.1 1998", AdapterKind::Auto, 0},
        {"[Device Port]\nPort=Port1\n", "Port1", 0x378, "1.1 1998", AdapterKind::Auto, 0},
        {"[Device Port]\nPort=LPT9\n", "LPT9", 0x378, "1.1 1998", AdapterKind::Auto, 0},
        {"[Version]\nVersion=2.0 beta\n", "Port2", 0x278, "2.0 beta", AdapterKind::Auto, 0},
        {"[Adapter]\nKind=Simulator\n", "Port2", 0x278, "1.1 1998", AdapterKind::Simulator, 0},
        {"[Adapter]\nKind=ppdev\n", "Port2", 0x278, "1.1 1998", AdapterKind::Ppdev, 0},
        {"[Adapter]\nKind=direct\n", "Port2", 0x278, "1.1 1998", AdapterKind::Direct, 0},
        {"[Adapter]\nKind=ch341\nSpeed=400\n", "Port2", 0x278, "1.1 1998", AdapterKind::Ch341, 400},
        {"[Adapter]\nKind=i2c-dev\nBus=4\n", "Port2", 0x278, "1.1 1998", AdapterKind::I2cDev, 0},
        // One meaning whatever the adapter: the clock asked for, which the adapter rounds down.
        {"[Adapter]\nKind=spidev:0.0\nSpeed=5000\n", "Port2", 0x278, "1.1 1998", AdapterKind::SpiDev, 5000},
        {"[Adapter]\nKind=ch347\nSpeed=37\n", "Port2", 0x278, "1.1 1998", AdapterKind::Ch347, 37},
        {"[Adapter]\nKind=ftdi:FT5KV1A3:B:cs4\nSpeed=15000\n", "Port2", 0x278, "1.1 1998", AdapterKind::Ftdi, 15000},
    };
    for (const auto &c : cases) {
        std::filesystem::remove_all(folder_.file("config"));
        if (c.file)
            writeIni(c.file);
        const ConfigValues values = ConfigFile::load();
        const std::string label = c.file ? c.file : "(no file)";
        EXPECT_EQ(values.portName, c.portName) << label;
        EXPECT_EQ(ConfigFile::portBaseFor(values.portName), c.base) << label;
        EXPECT_EQ(values.versionText, c.version) << label;
        EXPECT_EQ(values.adapter.kind, c.kind) << label;
        EXPECT_EQ(values.adapter.kilohertz, c.kilohertz) << label;
        EXPECT_EQ(values.problem, "") << label;
        EXPECT_EQ(std::filesystem::exists(iniPath()), c.file != nullptr) << label;
    }
    EXPECT_FALSE(std::filesystem::exists(folder_.file("Kavlet.INI")));
}

// A setting that cannot be understood never turns quietly into the automatic choice: the problem
// names the file, the line and what the key takes; the port and version are still read.
TEST_F(ConfigFileTest, AnAdapterSettingThatCannotBeUnderstoodIsAProblemWithItsLine)
{
    const struct {
        const char *file;
        const char *problem; // after "<path>"
    } cases[] = {
        {"[Device Port]\nPort=Port3\n\n[Adapter]\nKind=ch341a\n",
         ", line 5: Kind=ch341a names no adapter; it takes auto, ppdev, direct, ch341[:LOCATION], ch347[:LOCATION], "
         "i2c-dev:N, spidev:B.C, serprog:PATH[:BAUD], serprog:tcp:HOST:PORT, ftdi[:SERIAL|:LOCATION][:A-D][:cs3-7], "
         "simulator, simulator:ch341, :ch347, :i2c-dev, :spidev, :serprog or :ftdi (or Kind=i2c-dev with "
         "Bus=N)"},
        {"[Device Port]\nPort=Port3\n[Adapter]\nKind=ftdi:FT5KV1A3:E\n",
         ", line 4: Kind=ftdi:FT5KV1A3:E: \"ftdi:FT5KV1A3:E\" ends in E, not a channel A to D: use ftdi, ftdi:SERIAL, "
         "ftdi:LOCATION (as 1-2.4) and either with :A to :D for the channel, then :cs3 to :cs7 for the chip select "
         "pin (ADBUS3 unless named)"},
        {"[Device Port]\nPort=Port3\n[Adapter]\nKind=i2c-dev\n",
         ", line 4: Kind=i2c-dev needs Bus=N, the N of /dev/i2c-N, on a line of its own"},
        {"[Device Port]\nPort=Port3\n[Adapter]\nKind=i2c-dev\nBus=one\n",
         ", line 5: Bus=one is not a bus number; it takes N of /dev/i2c-N (0, 1, 2 ...)"},
        {"[Device Port]\nPort=Port3\n[Adapter]\nKind=ch341\nBus=1\n", ", line 5: Bus=1 is only for Kind=i2c-dev"},
        {"[Device Port]\nPort=Port3\n[Adapter]\nKind=ch341\n  Speed = fast\n",
         ", line 5: Speed=fast is not a clock; it takes the clock in kHz, a whole number from 1 to 200000 (the "
         "adapter runs the fastest it has at or below it)"},
        {"[Device Port]\nPort=Port3\n[Adapter]\nKnid=simulator\n",
         ", line 4: [Adapter] has no key Knid; it takes Kind, Bus, Speed and Socket"},
        // Given twice, the last would win unseen: which one was meant cannot be known.
        {"[Device Port]\nPort=Port3\n[Adapter]\nKind=simulator\n; a note\nkind = ch341\n",
         ", line 6: kind is given a second time (the first is on line 4); keep one"},
        {"[Adapter]\nKind=i2c-dev\nBus=1\n[Device Port]\nPort=Port3\n[ adapter ]\nBus=2\n",
         ", line 6: a second [Adapter] section (the first is on line 1); keep one"},
    };
    for (const auto &c : cases) {
        writeIni(c.file);
        const ConfigValues values = ConfigFile::load();
        EXPECT_EQ(values.problem, iniPath() + c.problem) << c.file;
        EXPECT_EQ(values.adapter.kind, AdapterKind::Auto) << c.file;
        EXPECT_EQ(values.portName, "Port3") << c.file;
    }

    // Unreadable for root too: a folder where the file should be.
    std::filesystem::remove(iniPath());
    std::filesystem::create_directories(iniPath());
    EXPECT_EQ(ConfigFile::load().problem, "cannot read '" + iniPath() + "': Is a directory");
}

// Socket= fills the simulated socket with any part of the chip list, for the simulators only;
// anything else is the settings' problem with its line, and the adapter is the automatic choice.
TEST_F(ConfigFileTest, SocketTakesAPartOfTheChipListOnTheSimulatorsOnly)
{
    writeIni("[Adapter]\nKind=simulator:spidev\nSocket=25lc1024\n");
    ConfigValues values = ConfigFile::load();
    EXPECT_EQ(values.problem, "");
    EXPECT_EQ(values.adapter.kind, AdapterKind::SimulatedSpiDev);
    EXPECT_EQ(values.socketPart, "25lc1024");

    const struct {
        const char *file;
        const char *problem; // begins so, after "<path>"; nullptr: taken
        const char *lists;   // and names what it takes
    } cases[] = {
        {"[Adapter]\nKind=ch341\nSocket=W25Q64\n", ", line 3: Socket=W25Q64: only the simulators",
         "the adapter is ch341: on hardware"},
        // Whether the simulator has the part's bus is seen when it is chosen.
        {"[Adapter]\nKind=simulator\nSocket=W25Q64\n", nullptr, nullptr},
        {"[Adapter]\nSocket=W25Q64\nKind=simulator:ch341\nSpeed=400\n", nullptr, nullptr},
        {"[Adapter]\nKind=simulator:ch341\n\nSocket=W25Q65\n", ", line 4: Socket=W25Q65: the chip list has no part W25Q65",
         "'kavlet-cli devices'"},
    };
    for (const auto &c : cases) {
        writeIni(c.file);
        values = ConfigFile::load();
        if (!c.problem) {
            EXPECT_EQ(values.problem, "") << c.file;
            EXPECT_EQ(values.socketPart, "W25Q64") << c.file;
            continue;
        }
        EXPECT_EQ(values.problem.rfind(iniPath() + c.problem, 0), 0u) << values.problem;
        EXPECT_NE(values.problem.find(c.lists), std::string::npos) << values.problem;
        EXPECT_EQ(values.adapter.kind, AdapterKind::Auto) << c.file;
        EXPECT_EQ(values.socketPart, "") << c.file;
    }

    // The dialog's choice of a real adapter takes the socket part with it; a simulated one keeps it.
    writeIni("[Adapter]\nKind=simulator:ch341\nSocket=W25Q64\n");
    ConfigFile::saveAdapter({AdapterKind::SimulatedSpiDev, -1, {}, 100});
    EXPECT_EQ(ConfigFile::load().socketPart, "W25Q64");
    ConfigFile::saveAdapter({AdapterKind::SimulatedSerprog, -1, {}, 0});
    EXPECT_EQ(ConfigFile::load().socketPart, "W25Q64");
    ConfigFile::saveAdapter({AdapterKind::Ch341, -1, {}, 100});
    values = ConfigFile::load();
    EXPECT_EQ(values.problem, "");
    EXPECT_EQ(values.socketPart, "");
}

// The adapter dialog's choice: Kind, with Bus for a Linux I2C bus and Speed where a clock was
// asked for, whatever the adapter; the port, the version and anything else the user wrote stay.
TEST_F(ConfigFileTest, SaveAdapterWritesItsKeysAndKeepsTheRest)
{
    writeIni("[Device Port]\nPort=Port3\n\n[Mine]\nNote=mine\n\n[Adapter]\nKind=simulator\n");
    ConfigFile::saveAdapter({AdapterKind::I2cDev, 7, {}, 0});
    EXPECT_EQ(readText(iniPath()), "[Device Port]\nPort=Port3\n\n[Mine]\nNote=mine\n\n[Adapter]\nKind=i2c-dev\nBus=7\n");
    EXPECT_EQ(ConfigFile::load().adapter.bus, 7);

    ConfigFile::saveAdapter({AdapterKind::Ch341, -1, "bus 1 port 4", 400});
    const ConfigValues values = ConfigFile::load();
    EXPECT_EQ(values.adapter.kind, AdapterKind::Ch341);
    EXPECT_EQ(values.adapter.location, "bus 1 port 4");
    EXPECT_EQ(values.adapter.kilohertz, 400u);
    EXPECT_EQ(values.portName, "Port3");
    EXPECT_EQ(readText(iniPath()).find("Bus="), std::string::npos);

    ConfigFile::saveAdapter({AdapterKind::SpiDev, 0, {}, 5000, 0});
    EXPECT_EQ(ConfigFile::load().adapter.kilohertz, 5000u) << "a Linux SPI bus keeps its clock too";
    ConfigFile::saveAdapter({AdapterKind::Ch347, -1, {}, 0});
    EXPECT_EQ(readText(iniPath()).find("Speed="), std::string::npos) << "no clock asked: none kept";
}

TEST_F(ConfigFileTest, SaveWritesTheExactFormInANewFolder)
{
    ConfigFile::save("Port3", "1.1 1998");
    EXPECT_EQ(readText(iniPath()), "[Device Port]\nPort=Port3\n\n[Version]\nVersion=1.1 1998\n");
    const ConfigValues values = ConfigFile::load();
    EXPECT_EQ(values.portName, "Port3");
    EXPECT_EQ(values.versionText, "1.1 1998");
}

TEST_F(ConfigFileTest, SaveKeepsEverythingElseTheUserWrote)
{
    writeIni("; my notes\n[Colours]\nBack=Blue\n\n[Device Port]\nPort=port3\nSpeed=slow\n\n"
             "[Version]\nVersion=2.0 beta\n\n[Adapter]\nKind=simulator\n");
    ConfigFile::save("Port1", "2.0 beta");
    EXPECT_EQ(readText(iniPath()),
              "; my notes\n\n[Colours]\nBack=Blue\n\n[Device Port]\nPort=Port1\nSpeed=slow\n\n"
              "[Version]\nVersion=2.0 beta\n\n[Adapter]\nKind=simulator\n");
}

TEST_F(ConfigFileTest, UnwritablePlacesSayUnableToWrite)
{
    // Root may write anywhere it has permission bits for, so use places no one can write.
    writeText(folder_.file("plain"), "");
    ::setenv("XDG_CONFIG_HOME", folder_.file("plain/config").c_str(), 1);
    try {
        ConfigFile::save("Port2", "1.1 1998");
        ADD_FAILURE() << "saved under a regular file";
    } catch (const IoError &error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + folder_.file("plain/config/Kavlet.INI"));
    }

    ::setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
    std::filesystem::create_directories(iniPath()); // a folder where the file should be
    try {
        ConfigFile::save("Port2", "1.1 1998");
        ADD_FAILURE() << "saved onto a folder";
    } catch (const IoError &error) {
        EXPECT_EQ(std::string(error.what()), "Unable to write to " + iniPath());
    }
}

TEST_F(ConfigFileTest, PortBaseSetsTheThreeRegisters)
{
    ConfigFile::applyPortBase(ConfigFile::portBaseFor("Port3"));
    EXPECT_EQ(DataPort, 0x3BC);
    EXPECT_EQ(StatusPort, 0x3BD);
    EXPECT_EQ(ControlPort, 0x3BE);
    ConfigFile::applyPortBase(ConfigFile::portBaseFor(""));
    EXPECT_EQ(DataPort, 0x378);
    EXPECT_EQ(ControlPort, 0x37A);
}

} // namespace

// The README's list of what Kind= takes names every form the settings read (spidev and
// simulator:spidev were once missing from it).
TEST(AdapterSettingDocsTest, TheReadmeNamesEveryKind)
{
    std::ifstream file(KAVLET_SOURCE_DIR "/README.md");
    std::stringstream readme;
    readme << file.rdbuf();
    const std::string text = readme.str();
    const std::size_t from = text.find("`Kind` is");
    ASSERT_NE(from, std::string::npos);
    const std::string list = text.substr(from, text.find(';', from) - from);
    std::string forms = AdapterSetting::forms();
    for (std::size_t at; (at = forms.find(" or ")) != std::string::npos;)
        forms.replace(at, 4, ", ");
    std::istringstream names(forms);
    std::string lastKind;
    for (std::string form; std::getline(names, form, ',');) {
        form.erase(0, form.find_first_not_of(' '));
        // "ch341[:LOCATION]" is the kind with an optional part; ":ch347" the last kind's prefix again.
        if (const std::size_t optional = form.find('['); optional != std::string::npos)
            form.erase(optional);
        if (form[0] == ':')
            form = lastKind.substr(0, lastKind.find(':')) + form;
        lastKind = form;
        // "i2c-dev:N" is the kind with a placeholder; "simulator:ch341" a kind.
        const std::size_t colon = form.find(':');
        const bool placeholder = colon != std::string::npos && std::isupper(static_cast<unsigned char>(form[colon + 1]));
        const std::string kind = placeholder ? form.substr(0, colon) : form + "`";
        EXPECT_NE(list.find("`" + kind), std::string::npos) << form << " is not in: " << list;
    }
}
