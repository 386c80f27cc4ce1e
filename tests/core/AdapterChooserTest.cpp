/*
 * Checks which backend a chooser hands out for an adapter kind and port base, and how a simulated
 * socket keeps chip contents on disk. The fixture points its chooser at proc and dev folders
 * inside a temporary folder; a test first writes there what the system should seem to have, then
 * calls choose and looks at the choice or the PortError. The socket tests use folders of their own
 * and reopen one to see what was saved.
 */
#include "AdapterChooser.h"
#include "DeviceCatalogue.h"
#include "PortError.h"
#include "SimulatedAdapter.h"
#include "SimulatedSocket.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A fake /proc and /dev, so no test ever reaches for real hardware.
class AdapterChooserTest : public ::testing::Test {
protected:
    std::filesystem::path proc() const { return folder_.file("proc"); }
    std::filesystem::path dev() const { return folder_.file("dev"); }

    // Writes the base in decimal, a tab, and the base plus 0x400: 0x378 gives 888 and 1912. The
    // temporary stream closes at the end of its statement, so the file is complete before choose
    // reads it.
    void listParport(int number, uint16_t base)
    {
        const std::filesystem::path dir = proc() / "sys/dev/parport" / ("parport" + std::to_string(number));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "base-addr") << base << "\t" << base + 0x400 << "\n";
    }

    // Turns a PortError into its text for comparison. A call that raises nothing yields a marker
    // that matches no expected message, so the test fails.
    std::string errorOf(AdapterKind kind, uint16_t base)
    {
        try {
            chooser_.choose(kind, base, socket_);
        } catch (const PortError &error) {
            return error.what();
        }
        return "(no error)";
    }

    // Must stay first: the socket and the chooser take paths below it in their initialisers, which
    // run in declaration order.
    TempFolder folder_;
    SimulatedSocket socket_{folder_.file("chips")};
    AdapterChooser chooser_{proc(), dev()};
};

TEST_F(AdapterChooserTest, WithoutAPortTheSimulatorTakesTheConfiguredBase)
{
    std::filesystem::create_directories(proc());
    const AdapterChoice choice = chooser_.choose(AdapterKind::Auto, 0x278, socket_);
    EXPECT_TRUE(choice.simulated);
    EXPECT_EQ(choice.backend, socket_.adapter());
    EXPECT_EQ(choice.statusText, "Adapter: simulated (no parallel port at 0278)");
    EXPECT_EQ(socket_.adapter()->base(), 0x278);
}

TEST_F(AdapterChooserTest, ForcedSimulatorSaysSo)
{
    // A port is listed at this very base, so the forced kind has to win over it.
    listParport(0, 0x3BC);
    const AdapterChoice choice = chooser_.choose(AdapterKind::Simulator, 0x3BC, socket_);
    EXPECT_TRUE(choice.simulated);
    EXPECT_EQ(choice.statusText, "Adapter: simulated (chosen in Kavlet.INI)");
    EXPECT_EQ(socket_.adapter()->base(), 0x3BC);
}

TEST_F(AdapterChooserTest, ForcedRealAdaptersThatFailRaiseTheirError)
{
    // No port is listed, which sends Auto to the simulator; a forced kind has to throw instead.
    std::filesystem::create_directories(proc());
    EXPECT_THROW(chooser_.choose(AdapterKind::Ppdev, 0x378, socket_), PortError);
    EXPECT_THROW(chooser_.choose(AdapterKind::Direct, 0x378, socket_), PortError);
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
    // Searching backwards from position 0 can match only at the start, so this checks a prefix and
    // leaves the reason after the path open.
    EXPECT_EQ(errorOf(AdapterKind::Auto, 0x378).rfind("cannot claim " + (dev() / "parport0").string(), 0), 0u);
    EXPECT_TRUE(chooser_.choose(AdapterKind::Auto, 0x278, socket_).simulated) << "no port at that base";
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
    // The first socket is gone, so the bytes can come only from the files.
    SimulatedSocket socket(folder.path());
    EXPECT_EQ(socket.insert(c16).byteAt(0x7FF), 0x42);
    EXPECT_EQ(socket.insert(sda).byteAt(0), 0x11);
    EXPECT_EQ(socket.fileFor(sda), std::filesystem::path(folder.file("SDA3526.bin")));
}

TEST(SimulatedSocketTest, ABrokenChipFileIsReportedAndTheFolderFollowsXdgDataHome)
{
    TempFolder folder;
    std::ofstream(folder.file("24C02.bin")) << "short";
    SimulatedSocket socket(folder.path());
    EXPECT_THROW(socket.insert(*DeviceCatalogue::findByName("24C02")), std::runtime_error);

    // Copied into a string because the pointer from getenv may not survive setenv.
    const std::string saved = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(SimulatedSocket::defaultFolder(), std::filesystem::path(folder.file("kavlet")));
    if (saved.empty())
        ::unsetenv("XDG_DATA_HOME");
    else
        ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

} // namespace
