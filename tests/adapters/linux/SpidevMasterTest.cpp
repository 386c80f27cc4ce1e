// The spidev master against a stand-in for the kernel at its ioctl: frames, messages and their
// buffer limits, the clock, and what the user is told when the node is missing or closed to them.
#include "RecordingSpiTarget.h"
#include "SimSpidevMaster.h"
#include "SpiError.h"
#include "SpidevMaster.h"
#include "FakeSysTree.h"
#include "../Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <linux/spi/spidev.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

namespace {

std::string messageOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const SpiError &error) {
        return error.what();
    }
    return "(no error)";
}

Bytes patternFrom(std::size_t first, std::size_t count)
{
    Bytes bytes;
    for (std::size_t i = first; i < first + count; ++i)
        bytes.push_back(RecordingSpiTarget::pattern(i));
    return bytes;
}

class FakeSpidevTree : public FakeSysTree {
protected:
    FakeSpidevTree() : FakeSysTree("kavlet-spidev") {}

    void addNode(int bus, int chipSelect) { std::ofstream(node(bus, chipSelect)) << ""; }
    fs::path node(int bus, int chipSelect) const
    {
        return dev / ("spidev" + std::to_string(bus) + "." + std::to_string(chipSelect));
    }
    // The module loaded, with its buffer size as sysfs shows it.
    void loadModule(std::size_t bufsiz)
    {
        fs::create_directories(sys / "module/spidev/parameters");
        std::ofstream(sys / "module/spidev/parameters/bufsiz") << bufsiz << "\n";
    }
};

// /dev/spidev0.0 behind the stand-in, a recording chip on its chip select.
class SpidevFixture : public FakeSpidevTree {
protected:
    void use(SimSpidevKernel::Options options, unsigned kilohertz = 1000)
    {
        addNode(0, 0);
        loadModule(options.bufsiz);
        master = std::make_unique<SimSpidevMaster>(options, 0, 0, kilohertz, dev, sys);
        kernel = &master->kernel();
        kernel->insert(chip);
    }

    std::shared_ptr<RecordingSpiTarget> chip = std::make_shared<RecordingSpiTarget>();
    std::unique_ptr<SimSpidevMaster> master;
    SimSpidevKernel *kernel = nullptr;
};

Bytes programCommand(std::size_t length)
{
    Bytes bytes = {0x02, 0x00, 0x01, 0x00};
    for (std::size_t i = 0; i < length; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 5));
    return bytes;
}

} // namespace

TEST_F(SpidevFixture, CommandsShareAMessageInModeZeroAndChipSelectRisesBetweenThem)
{
    use({});
    const Bytes program = programCommand(256);
    const auto answers = master->run({{{0x06}, 0}, {program, 0}, {{0x05}, 2}});
    EXPECT_EQ(kernel->mode(), SPI_MODE_0);
    ASSERT_EQ(kernel->messages().size(), 1u);
    const auto &transfers = kernel->messages()[0];
    ASSERT_EQ(transfers.size(), 3u);
    EXPECT_TRUE(transfers[0].csChange);
    EXPECT_TRUE(transfers[1].csChange);
    EXPECT_FALSE(transfers[2].csChange);
    ASSERT_EQ(chip->frames.size(), 3u);
    EXPECT_EQ(chip->frames[0].mosi, Bytes{0x06});
    EXPECT_EQ(chip->frames[1].mosi, program);
    EXPECT_EQ(chip->frames[2].mosi, (Bytes{0x05, 0xFF, 0xFF}));
    EXPECT_EQ(answers[2], patternFrom(1, 2));
    EXPECT_FALSE(kernel->selected());
}

TEST_F(SpidevFixture, AWaitEndsTheMessageAfterChipSelectRisesAndPassesBeforeTheNextCommand)
{
    use({});
    master->run({{{0x06}, 0}, {programCommand(256), 0, 700us}, {{0x05}, 1}});
    EXPECT_EQ(kernel->messages().size(), 2u);
    ASSERT_EQ(chip->frames.size(), 3u);
    EXPECT_GE(chip->frames[2].selectedAt - chip->frames[1].releasedAt, 700us);
}

struct Split {
    const char *label;
    std::size_t bufsiz;
    std::size_t alignment;
    std::vector<std::size_t> lengths; // each a command: four bytes out, the rest read
};

void PrintTo(const Split &split, std::ostream *os)
{
    *os << split.label;
}

class SpidevSplitTest : public SpidevFixture, public ::testing::WithParamInterface<Split> {
};

// Whatever the lengths, the kernel takes every message (the stand-in refuses what spidev would)
// and the chip sees one frame per command with every byte in place: its answer pattern counts
// from the frame's start, so a chip select rising inside a command shows.
TEST_P(SpidevSplitTest, LongCommandsAreCutAtTheBufferAndStayOneFrame)
{
    const Split split = GetParam();
    use({split.bufsiz, split.alignment, 10'000'000, 50'000'000});
    std::vector<SpiCommand> commands;
    for (std::size_t length : split.lengths)
        commands.push_back({{0x03, 0x00, 0x00, 0x00}, static_cast<uint32_t>(length - 4)});
    const auto answers = master->run(commands);
    ASSERT_EQ(chip->frames.size(), split.lengths.size());
    for (std::size_t c = 0; c < split.lengths.size(); ++c) {
        EXPECT_EQ(chip->frames[c].mosi.size(), split.lengths[c]);
        EXPECT_EQ(answers[c], patternFrom(4, split.lengths[c] - 4)) << "command " << c;
    }
    std::size_t total = 0;
    for (std::size_t length : split.lengths)
        total += length;
    EXPECT_GE(kernel->messages().size(), (total + split.bufsiz - 1) / split.bufsiz);
    EXPECT_FALSE(kernel->selected());
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, SpidevSplitTest,
    ::testing::Values(Split{"fits", 4096, 128, {4096}}, Split{"one over", 4096, 128, {4097}},
                      Split{"several buffers", 4096, 128, {10000}}, Split{"odd bufsiz", 1000, 128, {3000}},
                      Split{"x86 alignment", 4096, 8, {4100, 9}},
                      Split{"second command does not fit", 4096, 128, {4000, 200, 5}},
                      Split{"raised bufsiz", 65536, 128, {70000}}),
    [](const ::testing::TestParamInfo<Split> &info) {
        std::string name = info.param.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(SpidevFixture, TheClockIsTheAskedOneCappedByTheDevicesMaximum)
{
    use({4096, 128, 2'000'000, 50'000'000}, 20000);
    EXPECT_EQ(master->clockHz(), 20'000'000u) << "before open, what was asked";
    master->run({{{0x9F}, 3}});
    EXPECT_EQ(master->clockHz(), 2'000'000u);
    EXPECT_EQ(kernel->messages().at(0).at(0).hz, 2'000'000u);

    SimSpidevMaster slow({4096, 128, 2'000'000, 50'000'000}, 0, 0, 500, dev, sys);
    slow.run({{{0x9F}, 3}});
    EXPECT_EQ(slow.kernel().messages().at(0).at(0).hz, 500'000u);
}

// The stand-in follows spidev.c: each transfer's share rounded up, tx and rx counted apart.
TEST(SimSpidevKernelTest, AMessageOverTheBounceBuffersIsRefusedBeforeAnythingMoves)
{
    SimSpidevKernel kernel({4096, 128, 10'000'000, 50'000'000});
    auto chip = std::make_shared<RecordingSpiTarget>();
    kernel.insert(chip);
    std::vector<uint8_t> buffer(8192);
    const auto send = [&](std::vector<uint32_t> lengths, bool rx) {
        std::vector<spi_ioc_transfer> transfers(lengths.size());
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            transfers[i].tx_buf = reinterpret_cast<uintptr_t>(buffer.data());
            transfers[i].rx_buf = rx ? reinterpret_cast<uintptr_t>(buffer.data()) : 0;
            transfers[i].len = lengths[i];
        }
        errno = 0;
        const unsigned long request = _IOC(_IOC_WRITE, SPI_IOC_MAGIC, 0, transfers.size() * sizeof(spi_ioc_transfer));
        const int result = kernel.ioctl(request, transfers.data());
        return result < 0 ? -errno : result;
    };
    EXPECT_EQ(send({4096}, true), 4096);
    EXPECT_EQ(send({4097}, true), -EMSGSIZE);
    EXPECT_EQ(send({2040, 2040}, true), 4080);
    EXPECT_EQ(send({1400, 1400, 1400}, true), -EMSGSIZE) << "1408 bytes each";
    EXPECT_EQ(send({1400, 1400, 1400}, false), -EMSGSIZE);
    EXPECT_EQ(chip->frames.size(), 2u);
}

TEST_F(SpidevFixture, AKernelBufferSmallerThanSysfsSaysIsAClearError)
{
    use({4096, 128, 10'000'000, 50'000'000});
    loadModule(8192);
    SimSpidevMaster misled({4096, 128, 10'000'000, 50'000'000}, 0, 0, 1000, dev, sys);
    EXPECT_THAT(messageOf([&] { misled.run({{{0x03, 0, 0, 0}, 6000}}); }),
                HasSubstr("more than spidev's buffer of 8192 bytes"));
}

TEST_F(SpidevFixture, ADeviceGoneMidwayIsAnSpiError)
{
    use({});
    kernel->failNextMessage(ESHUTDOWN);
    EXPECT_THAT(messageOf([&] { master->run({{{0x05}, 1}}); }), HasSubstr("the SPI device is gone"));
    EXPECT_TRUE(chip->frames.empty());
}

TEST_F(FakeSpidevTree, AMissingNodeSaysWhatToDo)
{
    SpidevMaster master(0, 0, 1000, dev, sys);
    const std::string missing = node(0, 0).string() + " does not exist: ";
    EXPECT_THAT(messageOf([&] { master.open(); }), HasSubstr(missing + "load the module spidev (sudo modprobe spidev)"));
    loadModule(4096);
    EXPECT_THAT(messageOf([&] { master.open(); }), HasSubstr(missing + "spidev is loaded but no SPI device is bound"));
    addNode(1, 0);
    addNode(0, 1);
    EXPECT_EQ(messageOf([&] { master.open(); }),
              missing + "the system shows " + node(0, 1).string() + ", " + node(1, 0).string());
    EXPECT_FALSE(master.isOpen());
}

TEST_F(FakeSpidevTree, ANodeWithoutAccessNamesItsGroup)
{
    addNode(0, 0);
    fs::permissions(node(0, 0), fs::perms::none);
    Unprivileged::openToOthers(root);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(node(0, 0).c_str(), 0, Unprivileged::nobody().gid), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat(node(0, 0).c_str(), &info), 0);
    ASSERT_NE(info.st_gid, 0u) << "a node of root's group takes another remedy";
    const struct group *owner = ::getgrgid(info.st_gid);
    const std::string group = owner ? owner->gr_name : std::to_string(info.st_gid);
    const std::string message = Unprivileged::run([&] {
        SpidevMaster master(0, 0, 1000, dev, sys);
        return messageOf([&] { master.open(); });
    });
    EXPECT_EQ(message, "permission denied on " + node(0, 0).string() + ": add your user to the group " + group
                           + " and log in again");
}

// Only root can give a node to root's group; for anyone else the check means nothing.
TEST_F(FakeSpidevTree, ANodeOnlyRootOpensGetsTheUdevRemedy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the node to root";
    addNode(0, 0);
    fs::permissions(node(0, 0), fs::perms::owner_read | fs::perms::owner_write);
    Unprivileged::openToOthers(root);
    ASSERT_EQ(::chown(node(0, 0).c_str(), 0, 0), 0);
    const std::string message = Unprivileged::run([&] {
        SpidevMaster master(0, 0, 1000, dev, sys);
        return messageOf([&] { master.open(); });
    });
    EXPECT_THAT(message, HasSubstr("permission denied on " + node(0, 0).string() + ": only root may open it"));
    EXPECT_THAT(message, HasSubstr("SUBSYSTEM==\"spidev\""));
}

TEST_F(FakeSpidevTree, AFileThatIsNoSpiNodeIsRefused)
{
    addNode(0, 0);
    SpidevMaster master(0, 0, 1000, dev, sys);
    EXPECT_EQ(messageOf([&] { master.open(); }), node(0, 0).string() + " is not an SPI device node");
    EXPECT_FALSE(master.isOpen());
}
