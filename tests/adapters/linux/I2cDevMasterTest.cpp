#include "SimI2cDevMaster.h"
#include "EepromProtocol.h"
#include "I2cDevMaster.h"
#include "I2cDevProbe.h"
#include "I2cError.h"
#include "SimByteBus.h"
#include "FakeSysTree.h"
#include "../Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <linux/i2c.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using std::chrono::microseconds;
using Message = SimI2cDevKernel::Message;

namespace {

class FakeI2cTree : public FakeSysTree {
protected:
    FakeI2cTree() : FakeSysTree("kavlet-i2cdev") {}

    // The node, and the adapter's name where current kernels show it.
    void addBus(int number, const std::string &kernelName)
    {
        const std::string bus = "i2c-" + std::to_string(number);
        std::ofstream(dev / bus) << "";
        const fs::path folder = sys / "bus/i2c/devices" / bus;
        fs::create_directories(folder);
        std::ofstream(folder / "name") << kernelName << "\n";
    }

    fs::path node(int number) const { return dev / ("i2c-" + std::to_string(number)); }
};

std::string messageOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const std::exception &error) {
        return error.what();
    }
    return "(no error)";
}

void writeBytes(I2cMaster &master, uint16_t address, std::vector<uint8_t> bytes)
{
    I2cMessage message{address, false, bytes.data(), bytes.size()};
    master.transfer(&message, 1);
}

std::vector<uint8_t> readAt(I2cMaster &master, uint16_t address, std::vector<uint8_t> word, std::size_t count)
{
    std::vector<uint8_t> bytes(count);
    I2cMessage messages[] = {{address, false, word.data(), word.size()}, {address, true, bytes.data(), bytes.size()}};
    master.transfer(messages, 2);
    return bytes;
}

// /dev/i2c-1 behind a stand-in for the kernel and one adapter driver, the socket on its bus.
class StandInFixture : public FakeI2cTree {
protected:
    void use(const SimI2cDevKernel::Driver &driver)
    {
        addBus(1, driver.kernelName);
        master = std::make_unique<SimI2cDevMaster>(bus, driver, 1, dev, sys);
        kernel = &master->kernel();
        kernel->setRecording(true);
    }
    SimChip &insert(const char *name) { return *bus->insertChip(SimChip::create(name)); }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    std::unique_ptr<SimI2cDevMaster> master;
    SimI2cDevKernel *kernel = nullptr;
};

} // namespace

TEST_F(StandInFixture, TheKernelGetsEachTransferAsOneRequestOfPlainMessages)
{
    use(SimI2cDevKernel::kDesignWare);
    SimChip &chip = insert("24C16");
    chip.setByte(0x312, 0xA1);
    chip.setByte(0x313, 0xA2);
    chip.setByte(0x314, 0xA3);

    // Random read: the word address written, then the read after a repeated START.
    EXPECT_EQ(readAt(*master, 0x53, {0x12}, 3), (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
    // Byte write: word address and data in one message.
    writeBytes(*master, 0x50, {0x20, 0x5A});
    // Poll: a message without data, refused while the chip runs its write cycle.
    EXPECT_THROW(writeBytes(*master, 0x50, {}), NoAcknowledge);

    const std::vector<std::vector<Message>> expected = {
        {{0x53, 0, 1, {0x12}}, {0x53, I2C_M_RD, 3, {}}},
        {{0x50, 0, 2, {0x20, 0x5A}}},
        {{0x50, 0, 0, {}}},
    };
    EXPECT_EQ(kernel->requests(), expected);
    EXPECT_EQ(chip.byteAt(0x20), 0x5A) << "the driver's STOP starts the write";
    EXPECT_EQ(chip.writeCycles(), 1u);
}

// A random image written page by page with plain transfers, then read back block by block.
struct RoundTrip {
    const char *type;
    const SimI2cDevKernel::Driver *driver;
};

void PrintTo(const RoundTrip &trip, std::ostream *out)
{
    *out << trip.type << " on " << trip.driver->label;
}

class I2cDevRoundTrip : public StandInFixture, public ::testing::WithParamInterface<RoundTrip> {
protected:
    std::vector<uint8_t> wordAddress(const EepromType &type, uint32_t address) const
    {
        const uint32_t word = type.wordAddress(address);
        if (type.addressBytes == 2)
            return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
        return {static_cast<uint8_t>(word)};
    }

    // Writing only the word address starts no write cycle, so it polls on any adapter, also
    // on those that refuse messages without data.
    void waitUntilReady(const EepromType &type, uint32_t address)
    {
        const microseconds deadline = master->elapsed() + 2 * type.writeCycle;
        while (true) {
            try {
                writeBytes(*master, type.busAddress(address), wordAddress(type, address));
                return;
            } catch (const NoAcknowledge &) {
                ASSERT_LT(master->elapsed(), deadline) << "the write cycle did not end";
                master->pause(microseconds(100));
            }
        }
    }
};

TEST_P(I2cDevRoundTrip, ARandomImageComesBackWhole)
{
    use(*GetParam().driver);
    const EepromType &type = EepromTypes::byName(GetParam().type);
    SimChip &chip = insert(type.name.c_str());
    std::mt19937 random(type.size);
    std::vector<uint8_t> image(type.size);
    std::generate(image.begin(), image.end(), [&] { return static_cast<uint8_t>(random()); });

    unsigned messages = 0;
    for (uint32_t address = 0; address < type.size; ++messages) {
        const std::size_t room = master->maxWriteLength() - type.addressBytes;
        const uint32_t count = static_cast<uint32_t>(std::min<std::size_t>(type.pageSize - address % type.pageSize, room));
        std::vector<uint8_t> bytes = wordAddress(type, address);
        bytes.insert(bytes.end(), image.begin() + address, image.begin() + address + count);
        writeBytes(*master, type.busAddress(address), bytes);
        address += count;
        waitUntilReady(type, address - 1);
    }
    EXPECT_EQ(chip.memory(), image);
    EXPECT_EQ(chip.writeCycles(), messages);

    std::vector<uint8_t> back;
    for (uint32_t address = 0; address < type.size;) {
        const std::size_t left = std::min<std::size_t>(type.blockSize() - type.wordAddress(address), type.size - address);
        const std::size_t count = std::min(left, master->maxReadLength());
        const std::vector<uint8_t> bytes = readAt(*master, type.busAddress(address), wordAddress(type, address), count);
        back.insert(back.end(), bytes.begin(), bytes.end());
        address += static_cast<uint32_t>(count);
    }
    EXPECT_EQ(back, image);
}

INSTANTIATE_TEST_SUITE_P(BlockBitsAndTwoAddressBytes, I2cDevRoundTrip,
                         ::testing::Values(RoundTrip{"24C16", &SimI2cDevKernel::kBitBanging},
                                           RoundTrip{"24C256", &SimI2cDevKernel::kDesignWare},
                                           RoundTrip{"24C256", &SimI2cDevKernel::kCp2112}),
                         [](const auto &info) { return std::string(info.param.type) + "On" + info.param.driver->label; });

void PrintTo(const SimI2cDevKernel::Driver *driver, std::ostream *out)
{
    *out << driver->label;
}

// Each driver reports a refused address its own way; all of them must read as NoAcknowledge.
class I2cDevRefusal : public StandInFixture, public ::testing::WithParamInterface<const SimI2cDevKernel::Driver *> {
protected:
    std::string refusal(const std::string &address) const
    {
        std::string text = "no chip answers at " + address + " on " + master->name();
        if (GetParam() == &SimI2cDevKernel::kCp2112)
            text += " (or its bus is stuck: this adapter reports both alike)";
        return text;
    }
};

TEST_P(I2cDevRefusal, AnEmptySocketAndABusyChipAreNoAcknowledgeNamingTheBus)
{
    use(*GetParam());
    try {
        writeBytes(*master, 0x50, {0x00});
        FAIL() << "an empty socket acknowledged";
    } catch (const NoAcknowledge &error) {
        EXPECT_EQ(error.address(), 0x50);
        EXPECT_EQ(std::string(error.what()), refusal("0x50"));
    }

    SimChip &chip = insert("24C02");
    writeBytes(*master, 0x50, {0x07, 0x42});
    EXPECT_EQ(messageOf([&] { readAt(*master, 0x50, {0x07}, 1); }), refusal("0x50")) << "busy in its write cycle";
    master->pause(chip.writeCycle());
    EXPECT_EQ(readAt(*master, 0x50, {0x07}, 1), std::vector<uint8_t>{0x42});
    EXPECT_EQ(messageOf([&] { readAt(*master, 0x57, {0x00}, 1); }), refusal("0x57")) << "a 24C02 has one block";
}

INSTANTIATE_TEST_SUITE_P(Drivers, I2cDevRefusal,
                         ::testing::Values(&SimI2cDevKernel::kBitBanging, &SimI2cDevKernel::kDesignWare, &SimI2cDevKernel::kCp2112),
                         [](const auto &info) { return std::string(info.param->label); });

TEST_F(StandInFixture, BusFaultsAreAdapterErrorsWithTheSystemsReason)
{
    struct Case {
        const SimI2cDevKernel::Driver *driver;
        int error;
        bool refusal;
        const char *hint;
    };
    const Case cases[] = {
        {&SimI2cDevKernel::kDesignWare, EAGAIN, false, "lost arbitration: another master is using the bus"},
        {&SimI2cDevKernel::kDesignWare, ETIMEDOUT, false, "a chip may be holding SCL or SDA low, or stretching the clock too long"},
        {&SimI2cDevKernel::kBitBanging, EIO, false, "the adapter reports a bus fault or a refused data byte"},
        {&SimI2cDevKernel::kBitBanging, EBUSY, false, "the bus stayed busy: a line may be held low"},
        {&SimI2cDevKernel::kDesignWare, EPROTO, false, nullptr},
        {&SimI2cDevKernel::kCp2112, ETIMEDOUT, true, nullptr},
        {&SimI2cDevKernel::kDesignWare, ENXIO, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.driver->kernelName) + ", " + std::strerror(c.error));
        use(*c.driver);
        insert("24C02");
        kernel->failNextTransfer(c.error);
        try {
            writeBytes(*master, 0x50, {0x00, 0x01});
            ADD_FAILURE() << "no error";
        } catch (const NoAcknowledge &) {
            EXPECT_TRUE(c.refusal);
        } catch (const I2cError &error) {
            EXPECT_FALSE(c.refusal);
            const std::string reason = std::string(std::strerror(c.error)) + (c.hint ? std::string(" (") + c.hint + ")" : "");
            EXPECT_EQ(std::string(error.what()), "transfer on " + master->name() + " failed: " + reason);
        }
        EXPECT_NO_THROW(writeBytes(*master, 0x50, {0x00, 0x01})) << "the next transfer goes through";
    }
}

TEST_F(StandInFixture, LimitsOfTheKernelAndOfTheAdapterAreKeptBeforeTheRequest)
{
    use(SimI2cDevKernel::kDesignWare);
    insert("24C256");
    EXPECT_EQ(master->maxReadLength(), 8192u);
    EXPECT_EQ(master->maxWriteLength(), 8192u);

    std::vector<uint8_t> bytes(8193);
    std::vector<I2cMessage> many(43, I2cMessage{0x50, true, bytes.data(), 1});
    EXPECT_EQ(messageOf([&] { master->transfer(many.data(), many.size()); }),
              master->name() + " takes at most 42 messages in one transfer, not 43");
    EXPECT_EQ(messageOf([&] { readAt(*master, 0x50, {0, 0}, 8193); }),
              master->name() + " reads at most 8192 bytes in one message, not 8193");
    EXPECT_EQ(messageOf([&] { writeBytes(*master, 0x80, {0}); }), "0x80 is not a 7-bit address");
    EXPECT_TRUE(kernel->requests().empty());
    EXPECT_NO_THROW(master->transfer(many.data(), 42));
    EXPECT_NO_THROW(readAt(*master, 0x50, {0, 0}, 8192));
    EXPECT_EQ(kernel->requests().size(), 2u);
}

TEST_F(StandInFixture, ACp2112CarriesShortMessagesAndOnlyAWriteThenARead)
{
    use(SimI2cDevKernel::kCp2112);
    insert("24C256");
    EXPECT_EQ(master->maxReadLength(), 512u);
    EXPECT_EQ(master->maxWriteLength(), 61u);

    EXPECT_EQ(messageOf([&] { writeBytes(*master, 0x50, std::vector<uint8_t>(62)); }),
              master->name() + " writes at most 61 bytes in one message, not 62");
    EXPECT_EQ(messageOf([&] { readAt(*master, 0x50, {0, 0}, 513); }),
              master->name() + " reads at most 512 bytes in one message, not 513");
    EXPECT_TRUE(kernel->requests().empty());
    EXPECT_NO_THROW(readAt(*master, 0x50, {0, 0}, 512));

    // Two reads in one transfer are beyond its driver: said, not mistaken for a refusal.
    uint8_t word[] = {0, 0};
    uint8_t first[4], second[4];
    I2cMessage messages[] = {{0x50, false, word, 2}, {0x50, true, first, 4}, {0x50, true, second, 4}};
    EXPECT_EQ(messageOf([&] { master->transfer(messages, 3); }),
              "transfer on " + master->name() + " failed: " + std::strerror(EOPNOTSUPP)
                  + " (the adapter's driver cannot carry this number or length of messages)");
}

TEST_F(StandInFixture, AnAdapterThatOnlySpeaksSmbusIsRefusedAtOpen)
{
    use(SimI2cDevKernel::kI801);
    insert("24C02");
    const std::string reason = master->name()
                               + " only speaks SMBus: an EEPROM needs plain I2C transfers (a word address written,"
                                 " then the data read after a repeated START), which this adapter cannot send;"
                                 " choose another adapter";
    EXPECT_EQ(messageOf([&] { master->open(); }), reason);
    EXPECT_FALSE(master->isOpen());
    EXPECT_EQ(messageOf([&] { readAt(*master, 0x50, {0}, 1); }), reason);
    EXPECT_TRUE(kernel->requests().empty());
}

TEST_F(FakeI2cTree, OpeningAMissingNodeSaysWhatToDo)
{
    I2cDevMaster master(1, dev, sys);
    const std::string missing = node(1).string() + " does not exist: ";
    EXPECT_EQ(messageOf([&] { master.open(); }), missing + "load the module i2c-dev (sudo modprobe i2c-dev)");

    fs::create_directories(sys / "class/i2c-dev");
    EXPECT_EQ(messageOf([&] { master.open(); }), missing + "the system shows no I2C bus (is the adapter plugged in?)");

    addBus(3, "i2c-gpio1");
    addBus(0, "SMBus I801 adapter at efa0");
    EXPECT_EQ(messageOf([&] { master.open(); }), missing + "the system shows " + node(0).string()
                                                     + " (SMBus I801 adapter at efa0), " + node(3).string() + " (i2c-gpio1)");
    EXPECT_FALSE(master.isOpen());
}

// Root opens any file: as root, the node is root's in the group of nobody, and nobody opens it.
TEST_F(FakeI2cTree, OpeningANodeWithoutAccessNamesItsGroup)
{
    addBus(1, "i2c-gpio1");
    fs::permissions(node(1), fs::perms::none);
    Unprivileged::openToOthers(root);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(node(1).c_str(), 0, Unprivileged::nobody().gid), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat(node(1).c_str(), &info), 0);
    ASSERT_NE(info.st_gid, 0u) << "a node of root's group takes another remedy";
    const struct group *owner = ::getgrgid(info.st_gid);
    const std::string group = owner ? owner->gr_name : std::to_string(info.st_gid);

    const std::string message = Unprivileged::run([&] {
        I2cDevMaster master(1, dev, sys);
        return messageOf([&] { master.open(); });
    });
    EXPECT_EQ(message, "permission denied on " + node(1).string() + ": add your user to the group " + group
                           + " and log in again");
}

TEST_F(FakeI2cTree, AFileThatIsNoI2cNodeIsRefused)
{
    addBus(1, "i2c-gpio1");
    I2cDevMaster master(1, dev, sys);
    EXPECT_EQ(messageOf([&] { master.open(); }),
              master.name() + " is not an I2C bus: " + std::strerror(ENOTTY));
    EXPECT_FALSE(master.isOpen());
}

TEST_F(FakeI2cTree, DiscoveryListsEveryNodeByNumberWithItsKernelName)
{
    EXPECT_TRUE(listI2cDevBuses(root / "nowhere", sys).empty());

    addBus(2, "i2c-gpio1");
    addBus(0, "SMBus I801 adapter at efa0");
    // Only the i2c-dev class folder names bus 10; bus 3 has no name at all.
    std::ofstream(dev / "i2c-10") << "";
    fs::create_directories(sys / "class/i2c-dev/i2c-10");
    std::ofstream(sys / "class/i2c-dev/i2c-10/name") << "CP2112 SMBus Bridge on hidraw0\n";
    std::ofstream(dev / "i2c-3") << "";
    for (const char *other : {"i2c-", "i2c-x", "i2c-1a", "spidev0.0", "i2c"})
        std::ofstream(dev / other) << "";

    const std::vector<I2cDevBus> buses = listI2cDevBuses(dev, sys);
    std::vector<std::string> labels;
    for (const I2cDevBus &bus : buses)
        labels.push_back(std::to_string(bus.number) + ": " + bus.label());
    const std::vector<std::string> expected = {
        "0: " + node(0).string() + " (SMBus I801 adapter at efa0)",
        "2: " + node(2).string() + " (i2c-gpio1)",
        "3: " + node(3).string(),
        "10: " + node(10).string() + " (CP2112 SMBus Bridge on hidraw0)",
    };
    EXPECT_EQ(labels, expected);
}

TEST_F(StandInFixture, TheNameIsReadAgainWhenTheAdapterAppearsLater)
{
    SimI2cDevMaster early(bus, SimI2cDevKernel::kCp2112, 1, dev, sys);
    EXPECT_EQ(early.name(), node(1).string());
    EXPECT_EQ(early.maxWriteLength(), 8192u);

    addBus(1, SimI2cDevKernel::kCp2112.kernelName);
    early.open();
    EXPECT_EQ(early.name(), node(1).string() + " (CP2112 SMBus Bridge on hidraw0)");
    EXPECT_EQ(early.maxWriteLength(), 61u);
}

namespace {

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

// A board's ID EEPROM with the kernel's at24 bound to it, as sysfs shows it: i2c-tools refuse
// the address unless forced, and so does the master, before anything reaches the bus.
TEST_F(StandInFixture, AnAddressAKernelDriverOwnsIsRefusedUnlessForced)
{
    use(SimI2cDevKernel::kDesignWare);
    SimChip &chip = insert("24C02");
    kernel->bindDriver(0x50);
    const fs::path client = sys / "bus/i2c/devices/1-0050";
    fs::create_directories(sys / "bus/i2c/drivers/at24");
    fs::create_directories(client);
    fs::create_symlink(sys / "bus/i2c/drivers/at24", client / "driver");
    std::ofstream(client / "eeprom") << "";

    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "read" : "write");
        const std::string refusal = messageOf([&] {
            if (reading)
                readAt(*master, 0x50, {0x10}, 1);
            else
                writeBytes(*master, 0x50, {0x10, 0xAA});
        });
        EXPECT_TRUE(contains(refusal, "0x50 on " + node(1).string())) << refusal;
        EXPECT_TRUE(contains(refusal, "belongs to the kernel's driver at24")) << refusal;
        EXPECT_TRUE(contains(refusal, (client / "eeprom").string())) << refusal;
        EXPECT_TRUE(contains(refusal, "echo 1-0050 | sudo tee " + (sys / "bus/i2c/drivers/at24/unbind").string()))
            << refusal;
        EXPECT_TRUE(contains(refusal, "--force")) << refusal;
    }
    EXPECT_TRUE(kernel->requests().empty()) << "nothing reached the driver";
    EXPECT_EQ(chip.byteAt(0x10), 0xFF);
    EXPECT_THROW(writeBytes(*master, 0x51, {}), NoAcknowledge) << "other addresses are free";

    std::vector<std::string> notices;
    master->forceDriverOwned([&notices](const std::string &notice) { notices.push_back(notice); });
    writeBytes(*master, 0x50, {0x10, 0xAA});
    bus->advance(10000);
    EXPECT_EQ(readAt(*master, 0x50, {0x10}, 1), std::vector<uint8_t>{0xAA});
    ASSERT_EQ(notices.size(), 1u) << "said once for the address";
    EXPECT_TRUE(contains(notices[0], "belongs to the kernel's driver at24; used anyway")) << notices[0];
}

class BusyErrorTest : public StandInFixture, public ::testing::WithParamInterface<int> {
protected:
    // A driver that reports an address nobody acknowledges with this error number.
    void SetUp() override
    {
        StandInFixture::SetUp();
        driver = SimI2cDevKernel::kBitBanging;
        driver.addressRefused = GetParam();
        use(driver);
    }
    SimI2cDevKernel::Driver driver{};
};

// While a chip runs its write cycle, whatever the driver answers counts as "still busy", as in
// the kernel's at24; a run that starts while the chip still writes waits for it the same way.
// At the deadline the last error is reported.
TEST_P(BusyErrorTest, PollingWaitsThroughTheDriversErrorAndReportsItAtTheDeadline)
{
    SimChip &chip = insert("24C256");
    EepromProtocol protocol(*master, EepromTypes::byName("24C256"));
    std::vector<uint8_t> page(64);
    for (std::size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(i * 7 + 1);

    writeBytes(*master, 0x50, {0x7F, 0xF0, 0x5A}); // the run before, its cycle not over
    uint8_t first = 0;
    protocol.read(0x7FF0, &first, 1);
    EXPECT_EQ(first, 0x5A);

    protocol.write(0x40, page.data(), page.size());
    protocol.write(0x80, page.data(), page.size());
    std::vector<uint8_t> back(128);
    protocol.read(0x40, back.data(), back.size());
    EXPECT_TRUE(std::equal(page.begin(), page.end(), back.begin()));
    EXPECT_TRUE(std::equal(page.begin(), page.end(), back.begin() + 64));

    chip.setWriteCycle(std::chrono::milliseconds(100));
    const std::string failure = messageOf([&] { protocol.write(0xC0, page.data(), page.size()); });
    EXPECT_TRUE(contains(failure, "still 20 ms after a write")) << failure;
    const bool refusal = GetParam() == ENXIO || GetParam() == EREMOTEIO;
    EXPECT_TRUE(contains(failure, refusal ? "no chip answers at 0x50" : std::strerror(GetParam()))) << failure;
}

INSTANTIATE_TEST_SUITE_P(ErrorNumbers, BusyErrorTest, ::testing::Values(ENXIO, EREMOTEIO, EIO, ETIMEDOUT, EAGAIN),
                         [](const auto &info) { return std::string(strerrorname_np(info.param)); });
