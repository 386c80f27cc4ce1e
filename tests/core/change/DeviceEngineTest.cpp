#include "ChangeStep.h"
#include "ChipAccess.h"
#include "ConfigFile.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "DeviceVerifier.h"
#include "OperationObserver.h"
#include "PortChipAccess.h"
#include "SharedState.h"
#include "SimulatedAdapter.h"
#include "SimulatedSocket.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

namespace {

struct Progress {
    int percent;
    uint32_t address;
    bool operator==(const Progress &other) const
    {
        return percent == other.percent && address == other.address;
    }
};

class RecordingObserver : public OperationObserver {
public:
    void pumpEvents() override
    {
        ++pumps;
        if (onPump)
            onPump(pumps);
    }
    void showProgress(int percent, uint32_t address) override { progress.push_back({percent, address}); }
    void showData(uint8_t value) override { data.push_back(value); }

    int pumps = 0;
    std::vector<Progress> progress;
    std::vector<uint8_t> data;
    std::function<void(int)> onPump;
};

// The bytes of every transaction on the bus, one vector per STOP; repeated starts are ignored.
std::vector<std::vector<uint8_t>> transactions(const SimRecorder &recorder)
{
    std::vector<std::vector<uint8_t>> result(1);
    for (const SimBusEvent &event : recorder.events()) {
        if (event.kind == SimBusEvent::Kind::Byte)
            result.back().push_back(event.value);
        else if (event.kind == SimBusEvent::Kind::Stop)
            result.emplace_back();
    }
    result.pop_back();
    return result;
}

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

class DeviceEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousBackend_ = PortIO.backend();
        PortIO.setBackend(socket_.adapter());
        ConfigFile::applyPortBase(SimulatedAdapter::kDefaultBase);
    }
    void TearDown() override { PortIO.setBackend(previousBackend_); }

    // Selects the device and puts a chip of that type in the socket, holding bytes.
    SimChip &choose(const std::string &name, const std::vector<uint8_t> &bytes = {})
    {
        const DeviceEntry &entry = *DeviceCatalogue::findByName(name);
        DeviceCatalogue::select(entry);
        SimChip &chip = socket_.insert(entry);
        chip.setWriteCycle(std::chrono::microseconds(0)); // keeps 24C writes to one poll
        for (size_t i = 0; i < bytes.size(); ++i)
            chip.setByte(i, bytes[i]);
        return chip;
    }

    SimRecorder &recorder() { return socket_.adapter()->recorder(); }
    // The chip on the port's bus as an operation starting now sees it.
    PortChipAccess &port()
    {
        port_ = std::make_unique<PortChipAccess>();
        return *port_;
    }

    TempFolder folder_;
    SimulatedSocket socket_{folder_.path()};
    std::unique_ptr<PortChipAccess> port_;
    std::shared_ptr<PortBackend> previousBackend_;
};

TEST_F(DeviceEngineTest, ReadsEveryAddressOfEachSizeWithItsControlBytes)
{
    // Every size once, and each family with its most blocks; the bus sets the pace here.
    for (const char *name : {"24C02", "SDA3546", "SDA3586", "24C16"}) {
        const DeviceEntry &entry = *DeviceCatalogue::findByName(name);
        SCOPED_TRACE(entry.name);
        const std::vector<uint8_t> contents = pattern(entry.bytes());
        choose(entry.name, contents);
        recorder().clear();
        recorder().setEnabled(true);
        RecordingObserver observer;
        std::vector<uint8_t> sunk;
        DeviceEngine::readDevice(port(), observer, [&](uint8_t value) { sunk.push_back(value); });
        recorder().setEnabled(false);

        EXPECT_EQ(sunk, contents);
        EXPECT_EQ(observer.data, contents);
        EXPECT_EQ(observer.pumps, static_cast<int>(entry.bytes()));
        ASSERT_EQ(observer.progress.size(), entry.bytes());
        EXPECT_EQ(observer.progress.back(), (Progress{100, entry.bytes() - 1}));

        const auto sent = transactions(recorder());
        ASSERT_EQ(sent.size(), entry.bytes());
        const unsigned blockShift = entry.type->family == EepromFamily::Sda ? 2 : 1;
        for (uint32_t address = 0; address < entry.bytes(); ++address) {
            const uint8_t control = static_cast<uint8_t>(0xA0 | ((address / 256) << blockShift));
            const std::vector<uint8_t> expected{control, static_cast<uint8_t>(address),
                                                static_cast<uint8_t>(control | 1), contents[address]};
            ASSERT_EQ(sent[address], expected) << "address " << address;
        }
    }
}

// A memory read kilobytes at a time (an SPI flash), its runs as it was asked for them.
class KilobyteRuns : public ChipAccess {
public:
    explicit KilobyteRuns(std::vector<uint8_t> contents) : memory_(std::move(contents)) {}
    uint32_t size() const override { return static_cast<uint32_t>(memory_.size()); }
    uint32_t readRun(uint32_t address) const override { return std::min(4096 - address % 4096, size() - address); }
    uint32_t writeRun(uint32_t) const override { return 256; }
    void read(uint32_t address, uint8_t *data, uint32_t count) override
    {
        runs.push_back({address, count});
        std::copy_n(memory_.begin() + address, count, data);
    }
    void write(uint32_t, const uint8_t *, uint32_t) override {}

    std::vector<std::pair<uint32_t, uint32_t>> runs;

private:
    std::vector<uint8_t> memory_;
};

TEST(DeviceEngineRuns, AReadGoesInTheRunsTheChipTakesAcrossBlocks)
{
    const std::vector<uint8_t> contents = pattern(10000);
    KilobyteRuns chip(contents);
    RecordingObserver observer;
    std::vector<uint8_t> sunk;
    DeviceEngine::readDevice(chip, observer, [&](uint8_t value) { sunk.push_back(value); });

    EXPECT_EQ(sunk, contents);
    using Run = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(chip.runs, (std::vector<Run>{{0, 4096}, {4096, 4096}, {8192, 1808}}));
    EXPECT_EQ(observer.pumps, 3);
    ASSERT_EQ(observer.progress.size(), contents.size());
    EXPECT_EQ(observer.progress.back(), (Progress{100, 9999}));
}

// A flash that takes page batches: what the engine hands it, in order.
class BatchedPages : public KilobyteRuns {
public:
    using KilobyteRuns::KilobyteRuns;
    bool takesPageBatches() const override { return true; }
    void writePages(uint32_t address, const uint8_t *, uint32_t count) override
    {
        handed.push_back({'P', address, count});
    }
    void erase(uint32_t address, uint32_t size) override { handed.push_back({'E', address, size}); }

    // 'E' an erase, 'P' programs; address, bytes.
    using Handed = std::tuple<char, uint32_t, uint32_t>;
    std::vector<Handed> handed;
};

// Consecutive pages go in batches of at most sixteen; a gap or an erase ends one, and the stop
// is looked for before each.
TEST(DeviceEngineRuns, ProgramStepsGoInBatchesThatNeitherSkipNorCrossAnErase)
{
    BatchedPages chip(std::vector<uint8_t>(0x10000, 0xFF));
    std::vector<ChangeStep> steps{{ChangeStep::Action::Erase, 0, 4096}};
    for (uint32_t page = 0; page < 20; ++page)
        steps.push_back({ChangeStep::Action::Program, page * 256, 256});
    steps.push_back({ChangeStep::Action::Program, 0x1600, 256});
    steps.push_back({ChangeStep::Action::Program, 0x1700, 128});
    steps.push_back({ChangeStep::Action::Erase, 0x2000, 4096});
    steps.push_back({ChangeStep::Action::Program, 0x2000, 256});
    RecordingObserver observer;
    DeviceEngine::runSteps(chip, std::vector<uint8_t>(0x10000, 0), steps, observer);
    using H = BatchedPages::Handed;
    EXPECT_EQ(chip.handed, (std::vector<H>{{'E', 0, 4096}, {'P', 0, 4096}, {'P', 0x1000, 1024}, {'P', 0x1600, 384},
                                           {'E', 0x2000, 4096}, {'P', 0x2000, 256}}));
    EXPECT_EQ(observer.pumps, 6);
    EXPECT_EQ(observer.progress.back().percent, 100);
}

TEST_F(DeviceEngineTest, PercentIsTruncatedAndCountsFromOne)
{
    choose("24C02");
    RecordingObserver observer;
    DeviceEngine::readDevice(port(), observer, [](uint8_t) {});
    const std::vector<Progress> start(observer.progress.begin(), observer.progress.begin() + 4);
    EXPECT_EQ(start, (std::vector<Progress>{{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
    EXPECT_EQ(observer.progress[254], (Progress{99, 254}));
    EXPECT_EQ(observer.progress[255], (Progress{100, 255}));
}

TEST_F(DeviceEngineTest, SizeIsFixedAtTheStartButTheFamilyIsCheckedPerByte)
{
    choose("24C04", pattern(512));
    RecordingObserver observer;
    observer.onPump = [](int pump) {
        if (pump == 1)
            LastBlock = 0;
        if (pump == 301)
            DeviceType = 6;
    };
    recorder().setEnabled(true);
    DeviceEngine::readDevice(port(), observer, [](uint8_t) {});
    recorder().setEnabled(false);

    const auto sent = transactions(recorder());
    ASSERT_EQ(sent.size(), 512u);
    EXPECT_EQ(sent[299][0], 0xA2); // block 1 as a 24C
    EXPECT_EQ(sent[300][0], 0xA4); // block 1 as an SDA
}

TEST_F(DeviceEngineTest, FillWritesEveryAddressOnceIn24CAndSdaChips)
{
    for (const char *name : {"24C02", "SDA3586"}) {
        SCOPED_TRACE(name);
        SimChip &chip = choose(name, pattern(DeviceCatalogue::findByName(name)->bytes()));
        recorder().clear();
        recorder().setEnabled(true);
        RecordingObserver observer;
        DeviceEngine::fillDevice(port(), 0x00, observer);
        recorder().setEnabled(false);

        EXPECT_EQ(chip.memory(), std::vector<uint8_t>(chip.size(), 0x00));
        EXPECT_EQ(observer.data, std::vector<uint8_t>(chip.size(), 0x00));
        EXPECT_EQ(observer.pumps, static_cast<int>(chip.size()));
        EXPECT_EQ(observer.progress.back(), (Progress{100, static_cast<uint32_t>(chip.size() - 1)}));
        size_t writes = 0;
        for (const auto &transaction : transactions(recorder()))
            writes += transaction.size() == 3;
        EXPECT_EQ(writes, chip.size());
    }
}

TEST_F(DeviceEngineTest, WriteStopsAtTheImageEndAndEntersEachLaterBlockOnce)
{
    const struct {
        const char *device;
        size_t imageSize;
        int pumps;                // bytes written plus one per block entered at the end
        Progress last;
    } cases[] = {
        {"24C02", 100, 101, {39, 0x63}},
        {"24C02", 256, 256, {100, 0xFF}},
        {"SDA3586", 300, 303, {29, 299}},
        {"SDA3546", 256, 257, {50, 0xFF}},
        {"SDA3526", 4096, 256, {100, 0xFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.device) + " image " + std::to_string(c.imageSize));
        SimChip &chip = choose(c.device);
        chip.fill(0xFF);
        const std::vector<uint8_t> image = pattern(c.imageSize);
        RecordingObserver observer;
        DeviceEngine::writeDevice(port(), image, observer);

        EXPECT_EQ(chip.memory(), DeviceVerifier::expectedAfterWrite(image, static_cast<uint32_t>(chip.size())));
        const size_t written = std::min(c.imageSize, chip.size());
        EXPECT_EQ(observer.data, std::vector<uint8_t>(image.begin(), image.begin() + written));
        EXPECT_EQ(observer.progress.size(), written);
        EXPECT_EQ(observer.progress.back(), c.last);
        EXPECT_EQ(observer.pumps, c.pumps);
    }
}

// A pass that writes a few pages near the start of the chip ends at 100 percent, not at the
// share of the chip its last page reaches.
TEST_F(DeviceEngineTest, WritingSomeRunsCountsTheirBytesToOneHundred)
{
    SimChip &chip = choose("24C02");
    chip.fill(0xFF);
    const std::vector<uint8_t> target = pattern(chip.size());
    const uint32_t run = port().writeRun(0);
    const std::vector<ChangeStep> steps = {{ChangeStep::Action::Program, run, run},
                                           {ChangeStep::Action::Program, 2 * run, run},
                                           {ChangeStep::Action::Program, 9 * run, run}};
    RecordingObserver observer;
    DeviceEngine::runSteps(port(), target, steps, observer);

    ASSERT_EQ(observer.progress.size(), 3u);
    EXPECT_EQ(observer.progress[0], (Progress{33, run}));
    EXPECT_EQ(observer.progress[1], (Progress{66, 2 * run}));
    EXPECT_EQ(observer.progress[2], (Progress{100, 9 * run}));
    EXPECT_EQ(observer.data.size(), 3u * run);
}

TEST_F(DeviceEngineTest, ReadBackOfAProtectedChipFailsTheVerify)
{
    SimChip &chip = choose("SDA3526");
    chip.fill(0xFF);
    chip.setWriteProtected(true);
    chip.setByte(0x40, 0x00);
    RecordingObserver observer;
    DeviceEngine::fillDevice(port(), 0x00, observer);
    std::vector<uint8_t> readBack;
    DeviceEngine::readDevice(port(), observer, [&](uint8_t value) { readBack.push_back(value); });

    const VerifyResult result = DeviceVerifier::compare(DeviceVerifier::expectedAfterFill(0x00, 256), readBack);
    EXPECT_EQ(DeviceVerifier::message(result), "Verify failed: 255 bytes differ, first at 0000: wrote 00, read FF.");
}

} // namespace
