#include "DirectIoBackend.h"
#include "ParportProbe.h"
#include "PortError.h"
#include "PpdevBackend.h"
#include "TPORT.h"
#include "../Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fake /proc and /dev in a temporary folder.
class FakeSystem : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kavlet-proc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        proc = root / "proc";
        dev = root / "dev";
        fs::create_directories(proc / "sys/dev/parport/default");
        fs::create_directories(dev);
        DataPort = 0;
        StatusPort = 0;
        ControlPort = 0;
    }
    void TearDown() override { fs::remove_all(root); }

    void addParport(int number, const std::string &baseAddr)
    {
        const fs::path dir = proc / "sys/dev/parport" / ("parport" + std::to_string(number));
        fs::create_directories(dir);
        std::ofstream(dir / "base-addr") << baseAddr;
    }

    void writeIoports(const std::string &text) { std::ofstream(proc / "ioports") << text; }

    static std::string messageOf(const std::function<void()> &run)
    {
        try {
            run();
        } catch (const PortError &error) {
            return error.what();
        }
        return "(no error)";
    }

    fs::path root, proc, dev;
};

const char *kIoports =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0000-001f : dma1\n"
    "  0278-027a : parport1\n"
    "  0378-037a : parport0\n"
    "  037b-037f : parport0\n"
    "  03c0-03df : vga+\n"
    "  0778-077a : parport0\n";

} // namespace

TEST_F(FakeSystem, FindsTheParportByTheFirstNumberOfItsBaseAddress)
{
    addParport(0, "888\t1912\n");
    addParport(1, "632\t-1\n");
    addParport(7, "garbage\n");
    fs::create_directories(proc / "sys/dev/parport/parportX");
    EXPECT_EQ(findParportForBase(proc, 0x378), 0);
    EXPECT_EQ(findParportForBase(proc, 0x278), 1);
    EXPECT_EQ(findParportForBase(proc, 0x3BC), std::nullopt);
    EXPECT_EQ(findParportForBase(proc, 1912), std::nullopt) << "only the first number is the base";
    EXPECT_EQ(findParportForBase(root / "nowhere", 0x378), std::nullopt);
}

TEST_F(FakeSystem, IoportsCheckNeedsAParportRangeOwningTheAddress)
{
    writeIoports(kIoports);
    const std::vector<std::pair<uint16_t, bool>> cases = {
        {0x378, true}, {0x37A, true}, {0x37C, true}, {0x278, true}, {0x27B, false},
        {0x3BC, false}, {0x3C0, false}, {0x000, false}, {0x377, false},
    };
    for (const auto &[address, owned] : cases)
        EXPECT_EQ(ioportsShowParport(proc, address), owned) << portHex(address);

    writeIoports("0000-0000 : parport0\n"); // what a user without root sees
    EXPECT_FALSE(ioportsShowParport(proc, 0));
    EXPECT_FALSE(ioportsShowParport(root / "nowhere", 0x378));
}

TEST_F(FakeSystem, PpdevSaysWhichPortIsMissingAndWhatToDo)
{
    DataPort = 0x278;
    StatusPort = 0x279;
    ControlPort = 0x27A;
    PpdevBackend none(proc, dev);
    EXPECT_EQ(messageOf([&] { none.write(0x27A, 1); }),
              "no parallel port at 0x278: the system shows none (load the modules parport_pc and ppdev)");

    addParport(0, "888\t1912\n");
    PpdevBackend other(proc, dev);
    EXPECT_EQ(messageOf([&] { other.read(0x279); }),
              "no parallel port at 0x278: choose one of 0x378 (/dev/parport0) in the port setup");

    addParport(1, "632\t1656\n");
    PpdevBackend missingDevice(proc, dev);
    EXPECT_EQ(messageOf([&] { missingDevice.write(0x278, 0); }),
              (dev / "parport1").string() + " does not exist: load the module ppdev");

    std::ofstream(dev / "parport1") << ""; // a plain file cannot be claimed
    PpdevBackend notADevice(proc, dev);
    const std::string message = messageOf([&] { notADevice.write(0x278, 0); });
    EXPECT_EQ(message.rfind("cannot claim " + (dev / "parport1").string() + ": ", 0), 0u) << message;
    EXPECT_EQ(notADevice.base(), 0);
}

// Stands in for the kernel: records what the backend asks of the driver.
class RecordingPpdev : public PpdevBackend {
public:
    using PpdevBackend::PpdevBackend;
    std::vector<std::string> calls;

protected:
    int deviceIoctl(int, unsigned long request, void *argument) override
    {
        if (request == PPCLAIM)
            calls.push_back("claim");
        else if (request == PPDATADIR)
            calls.push_back("datadir " + std::to_string(*static_cast<int *>(argument)));
        else if (request == PPWCONTROL)
            calls.push_back("control " + std::to_string(*static_cast<unsigned char *>(argument)));
        else if (request == PPWDATA)
            calls.push_back("data " + std::to_string(*static_cast<unsigned char *>(argument)));
        return 0;
    }
};

TEST_F(FakeSystem, PpdevCarriesTheControlDirectionBitThroughDataDir)
{
    addParport(0, "888\t1912\n");
    std::ofstream(dev / "parport0") << "";
    DataPort = 0x378;
    StatusPort = 0x379;
    ControlPort = 0x37A;
    RecordingPpdev backend(proc, dev);
    // Claimed with the data lines driving; then the head of a read, then SDA high and low.
    backend.write(0x378, 255);
    backend.write(0x37A, 255);
    backend.write(0x37A, 1);
    backend.write(0x37A, 0);
    const std::vector<std::string> expected = {
        "claim", "datadir 0", "data 255", "datadir 1", "control 223", "datadir 0", "control 1", "control 0"};
    EXPECT_EQ(backend.calls, expected);
}

// Root opens any file: as root, the port is opened by the user nobody.
TEST_F(FakeSystem, PpdevReportsPermissionDeniedWithTheRemedy)
{
    addParport(0, "888\t1912\n");
    std::ofstream(dev / "parport0") << "";
    fs::permissions(dev / "parport0", fs::perms::none);
    Unprivileged::openToOthers(root);
    const std::string message = Unprivileged::run([&] {
        PpdevBackend backend(proc, dev);
        return messageOf([&] { backend.read(0x378); });
    });
    EXPECT_EQ(message,
              "permission denied on " + (dev / "parport0").string() + ": add your user to the group lp and log in again");
}

TEST_F(FakeSystem, DirectIoRefusesWithoutRootOrOnPortsNoParportOwns)
{
    if (::geteuid() != 0) {
        EXPECT_NE(messageOf([&] { DirectIoBackend backend(proc); }).find("needs root"), std::string::npos);
        return;
    }
    writeIoports(kIoports);
    DirectIoBackend backend(proc);
    // 0x3BC is owned by no parport here: refused before any port instruction runs.
    EXPECT_EQ(messageOf([&] { backend.write(0x3BC, 0); }),
              "no parallel port at 0x3BC: the system shows no parallel port owning it");
    EXPECT_EQ(messageOf([&] { backend.read(0x3BD); }),
              "no parallel port at 0x3BD: the system shows no parallel port owning it");
}
