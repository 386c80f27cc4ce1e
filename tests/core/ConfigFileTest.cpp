/*
 * Exercises loading and saving of Kavlet.INI and the port bases that go with its port names. The
 * fixture points XDG_CONFIG_HOME and HOME into a temporary folder and makes that folder the
 * working directory, so the user's own settings stay out of the tests. A test writes the file as
 * text or lets ConfigFile save it, then compares the loaded values or the exact text. Environment
 * and working directory belong to the whole process, so the fixture puts them back after each
 * test.
 */
#include "ConfigFile.h"
#include "IoError.h"
#include "SharedState.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// without an exception.
std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder must exist already, as a failed open goes unreported. The stream is a temporary and
// closes here, so the next call sees the whole text.
void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Saves and restores one environment variable.
class EnvGuard {
public:
    // Takes the value at construction, so the guard has to exist before the variable is changed.
    // An unset variable leaves saved_ without a value, which keeps it apart from an empty one.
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
    // Not a copy: the name has to outlive the guard, as a string literal does.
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
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time folder_ goes.
    void TearDown() override { std::filesystem::current_path(previousDir_); }

    std::string iniPath() const { return configHome_ + "/Kavlet.INI"; }
    void writeIni(const std::string &text)
    {
        std::filesystem::create_directories(configHome_);
        writeText(iniPath(), text);
    }

    // Members are built before SetUp runs, so both guards still see the values from outside the
    // test.
    EnvGuard xdg_{"XDG_CONFIG_HOME"};
    EnvGuard home_{"HOME"};
    TempFolder folder_;
    // Two levels that do not exist yet, so a save has to create both. Uses folder_, which must be
    // declared above it.
    std::string configHome_ = folder_.file("config/nested");
    std::filesystem::path previousDir_;
};

TEST_F(ConfigFileTest, PathFollowsXdgConfigHomeElseHome)
{
    EXPECT_EQ(ConfigFile::path(), iniPath());
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative XDG_CONFIG_HOME counts as unset, and the path falls back to .config below HOME.
    EXPECT_EQ(ConfigFile::path(), folder_.file(".config/Kavlet.INI"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigFile::path(), folder_.file(".config/Kavlet.INI"));
}

TEST_F(ConfigFileTest, LoadReadsPortVersionAndAdapterKind)
{
    // A missing port and an unknown one differ: without a Port line the name is Port2 at 0x278,
    // while LPT9 keeps its name and gets 0x378. Port names mind case, so port3 gets 0x378 and not
    // the 0x3BC of Port3. Kind i2c-dev without a Bus is reported as unknown and becomes Auto.
    const struct {
        const char *file; // nullptr: no file at all
        const char *portName;
        uint16_t base;
        const char *version;
        AdapterKind kind;
        const char *unknownKind;
    } cases[] = {
        {nullptr, "Port2", 0x278, "1.1 1998", AdapterKind::Auto, ""},
        {"", "Port2", 0x278, "1.1 1998", AdapterKind::Auto, ""},
        {"[Device Port]\nPort=Port3\n", "Port3", 0x3BC, "1.1 1998", AdapterKind::Auto, ""},
        {"[Device Port]\nPort=port3\n", "port3", 0x378, "1.1 1998", AdapterKind::Auto, ""},
        {"[Device Port]\nPort=Port1\n", "Port1", 0x378, "1.1 1998", AdapterKind::Auto, ""},
        {"[Device Port]\nPort=LPT9\n", "LPT9", 0x378, "1.1 1998", AdapterKind::Auto, ""},
        {"[Version]\nVersion=2.0 beta\n", "Port2", 0x278, "2.0 beta", AdapterKind::Auto, ""},
        {"[Adapter]\nKind=Simulator\n", "Port2", 0x278, "1.1 1998", AdapterKind::Simulator, ""},
        {"[Adapter]\nKind=ppdev\n", "Port2", 0x278, "1.1 1998", AdapterKind::Ppdev, ""},
        {"[Adapter]\nKind=direct\n", "Port2", 0x278, "1.1 1998", AdapterKind::Direct, ""},
        {"[Adapter]\nKind=serial\n", "Port2", 0x278, "1.1 1998", AdapterKind::Auto, "serial"},
        {"[Adapter]\nKind=ch341\n", "Port2", 0x278, "1.1 1998", AdapterKind::Ch341, ""},
        {"[Adapter]\nKind=i2c-dev\nBus=4\n", "Port2", 0x278, "1.1 1998", AdapterKind::I2cDev, ""},
        {"[Adapter]\nKind=i2c-dev\n", "Port2", 0x278, "1.1 1998", AdapterKind::Auto, "i2c-dev"},
    };
    for (const auto &c : cases) {
        // Removes the file of the previous case, so the order of the rows does not matter.
        std::filesystem::remove_all(folder_.file("config"));
        if (c.file)
            writeIni(c.file);
        const ConfigValues values = ConfigFile::load();
        const std::string label = c.file ? c.file : "(no file)";
        EXPECT_EQ(values.portName, c.portName) << label;
        EXPECT_EQ(ConfigFile::portBaseFor(values.portName), c.base) << label;
        EXPECT_EQ(values.versionText, c.version) << label;
        EXPECT_EQ(values.adapter.kind, c.kind) << label;
        EXPECT_EQ(values.unknownAdapterKind, c.unknownKind) << label;
        // Loading must not create the file when there was none.
        EXPECT_EQ(std::filesystem::exists(iniPath()), c.file != nullptr) << label;
    }
    // The working directory is the temporary folder, so a file written under a bare name would
    // turn up here.
    EXPECT_FALSE(std::filesystem::exists(folder_.file("Kavlet.INI")));
}

// The adapter dialog's choice: Kind, with Bus for a Linux I2C bus and Speed for a CH341A; the
// port, the version and anything else the user wrote stay.
TEST_F(ConfigFileTest, SaveAdapterWritesItsKeysAndKeepsTheRest)
{
    writeIni("[Device Port]\nPort=Port3\n\n[Adapter]\nKind=simulator\nNote=mine\n");
    ConfigFile::saveAdapter({AdapterKind::I2cDev, 7, {}, 100});
    // Kind changes in its place, while the new Bus key goes to the end of the section, after Note.
    EXPECT_EQ(readText(iniPath()), "[Device Port]\nPort=Port3\n\n[Adapter]\nKind=i2c-dev\nNote=mine\nBus=7\n");
    EXPECT_EQ(ConfigFile::load().adapter.bus, 7);

    ConfigFile::saveAdapter({AdapterKind::Ch341, -1, "bus 1 port 4", 400});
    const ConfigValues values = ConfigFile::load();
    EXPECT_EQ(values.adapter.kind, AdapterKind::Ch341);
    EXPECT_EQ(values.adapter.location, "bus 1 port 4");
    EXPECT_EQ(values.adapter.kilohertz, 400u);
    EXPECT_EQ(values.portName, "Port3");
    // The bus number of the earlier choice has to go. The location text "bus 1 port 4" cannot
    // match, having neither the capital nor the equals sign.
    EXPECT_EQ(readText(iniPath()).find("Bus="), std::string::npos);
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
    // Port changes within its section and its neighbour Speed stays. The saved text gains a blank
    // line between the leading comment and the first section.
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
        // Reached only if save did not throw, which would otherwise pass unnoticed.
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
    // Status and control follow the data register at base plus 1 and base plus 2.
    ConfigFile::applyPortBase(ConfigFile::portBaseFor("Port3"));
    EXPECT_EQ(DataPort, 0x3BC);
    EXPECT_EQ(StatusPort, 0x3BD);
    EXPECT_EQ(ControlPort, 0x3BE);
    // An empty name gets the same base as an unknown one, 0x378.
    ConfigFile::applyPortBase(ConfigFile::portBaseFor(""));
    EXPECT_EQ(DataPort, 0x378);
    EXPECT_EQ(ControlPort, 0x37A);
}

} // namespace
