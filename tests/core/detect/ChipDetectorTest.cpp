#include "ChipDetector.h"

#include "SimByteBus.h"
#include "SimI2cDevMaster.h"
#include "SimI2cMaster.h"
#include "SimRtc.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// What a chip shows on the bus by its datasheet: the addresses its blocks answer at with its
// address pins low, its word-address bytes, and the types of the same size and addressing
// that reads cannot tell from it.
struct Expectation {
    const char *chip;
    std::vector<uint8_t> answering;
    unsigned addressBytes;
    uint32_t size;
    std::vector<std::string> fits;
    // Larger types at those addresses that read the same when their bytes repeat past the size.
    std::vector<std::string> repeatingLarger;
    bool sure;
};

// Sure only where one type fits and no larger one can hide behind repeating bytes: an SDA3526
// and a 24C02 are written differently; a 24C512 with equal halves reads as a 24C256.
const Expectation kExpectations[] = {
    {"24C01", {0x50}, 1, 128, {"24C01"}, {"24C02", "SDA3526"}, false},
    {"24C02", {0x50}, 1, 256, {"24C02", "SDA3526"}, {}, false},
    {"24C04", {0x50, 0x51}, 1, 512, {"24C04"}, {}, true},
    {"24C08", {0x50, 0x51, 0x52, 0x53}, 1, 1024, {"24C08"}, {}, true},
    {"24C16", {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}, 1, 2048, {"24C16"}, {}, true},
    {"24C32", {0x50}, 2, 4096, {"24C32"}, {"24C64", "24C128", "24C256", "24C512"}, false},
    {"24C64", {0x50}, 2, 8192, {"24C64"}, {"24C128", "24C256", "24C512"}, false},
    {"24C128", {0x50}, 2, 16384, {"24C128"}, {"24C256", "24C512"}, false},
    {"24C256", {0x50}, 2, 32768, {"24C256"}, {"24C512"}, false},
    {"24C512", {0x50}, 2, 65536, {"24C512"}, {}, true},
    // The 1-Mbit parts at 0x50/0x51 differ only in their page, which reads do not show.
    {"24CM01", {0x50, 0x51}, 2, 131072, {"24CM01", "24LC1026"}, {}, false},
    {"24LC1026", {0x50, 0x51}, 2, 131072, {"24CM01", "24LC1026"}, {}, false},
    {"24LC1025", {0x50, 0x54}, 2, 131072, {"24LC1025"}, {}, true},
    {"24CM02", {0x50, 0x51, 0x52, 0x53}, 2, 262144, {"24CM02"}, {}, true},
    {"SDA3526", {0x50}, 1, 256, {"24C02", "SDA3526"}, {}, false},
    {"SDA3546", {0x50, 0x52}, 1, 512, {"SDA3546"}, {}, true},
    {"SDA3586", {0x50, 0x52, 0x54, 0x56}, 1, 1024, {"SDA3586"}, {}, true},
};

enum class Contents { Random, ShortImage };

std::vector<uint8_t> contentsOf(Contents contents, std::size_t size, unsigned seed = 0)
{
    std::mt19937 generator(static_cast<unsigned>(size) + seed);
    std::vector<uint8_t> bytes(size, 0xFF);
    // A short image: a few bytes at the start of an otherwise blank chip.
    const std::size_t used = contents == Contents::Random ? size : 48;
    for (std::size_t i = 0; i < used; ++i)
        bytes[i] = static_cast<uint8_t>(generator());
    return bytes;
}

std::vector<std::string> namesOf(const std::vector<const EepromType *> &types)
{
    std::vector<std::string> names;
    for (const EepromType *type : types)
        names.push_back(type->name);
    return names;
}

// The socket's chip and any other devices on the bus, and a master with or without a
// repeated START: without one, every word address is followed by a STOP, which makes a chip
// commit whatever data it took.
class DetectorBus {
public:
    explicit DetectorBus(bool repeatedStart = true) { master.setRepeatedStart(repeatedStart); }

    SimChip &insert(const char *chip, const std::vector<uint8_t> &contents, uint8_t pins = 0)
    {
        auto made = SimChip::create(chip);
        made->setAddressPins(pins);
        for (std::size_t i = 0; i < contents.size(); ++i)
            made->setByte(i, contents[i]);
        SimChip *placed = chips.empty() ? bus->insertChip(std::move(made)) : bus->attach(std::move(made));
        chips.push_back({placed, placed->memory()});
        return *placed;
    }
    SimRtc &addClock() { return *(rtc = bus->attach(std::make_unique<SimRtc>())); }
    ChipDetection detect() { return ChipDetector(master).detect(); }

    // No byte of any device changed, and no chip ran a write cycle.
    void expectUntouched() const
    {
        for (const auto &[chip, before] : chips) {
            EXPECT_EQ(chip->memory(), before) << chip->name();
            EXPECT_EQ(chip->writeCycles(), 0u) << chip->name() << ": a STOP followed written bytes";
        }
        if (rtc) {
            EXPECT_EQ(rtc->registers(), SimRtc().registers());
            EXPECT_EQ(rtc->registerWrites(), 0u);
        }
    }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimI2cMaster master{bus};
    std::vector<std::pair<const SimChip *, std::vector<uint8_t>>> chips;
    SimRtc *rtc = nullptr;
};

class ChipDetectorTest : public ::testing::TestWithParam<std::tuple<Expectation, Contents, bool>> {};

TEST_P(ChipDetectorTest, TellsTheChipAndChangesNothing)
{
    const auto &[expected, kind, repeatedStart] = GetParam();
    DetectorBus bus(repeatedStart);
    bus.insert(expected.chip, contentsOf(kind, expected.size));

    const ChipDetection detection = bus.detect();

    EXPECT_EQ(detection.answering, expected.answering);
    EXPECT_EQ(detection.addressBytes, expected.addressBytes);
    EXPECT_EQ(detection.devices, ChipDetection::Devices::One);
    EXPECT_EQ(detection.sizeFinding, ChipDetection::Size::Measured);
    EXPECT_EQ(detection.size, expected.size);
    EXPECT_EQ(namesOf(detection.fitting), expected.fits);
    EXPECT_TRUE(detection.lookalikes.empty());
    EXPECT_EQ(namesOf(detection.repeatingLarger), expected.repeatingLarger);
    EXPECT_EQ(detection.sure(), expected.sure);
    bus.expectUntouched();
}

// A two-byte chip cannot be aimed by reads alone: its size is measured only when the bytes
// after its pointer are lively, which a short image at the start leaves to chance.
INSTANTIATE_TEST_SUITE_P(EveryChip, ChipDetectorTest,
                         ::testing::Combine(::testing::ValuesIn(kExpectations), ::testing::Values(Contents::Random),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).chip)
                                    + (std::get<2>(info.param) ? "_RepeatedStart" : "_StopBetween");
                         });

INSTANTIATE_TEST_SUITE_P(ShortImage, ChipDetectorTest,
                         ::testing::Combine(::testing::Values(kExpectations[0], kExpectations[1], kExpectations[2],
                                                              kExpectations[4], kExpectations[5], kExpectations[16]),
                                            ::testing::Values(Contents::ShortImage), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).chip)
                                    + (std::get<2>(info.param) ? "_RepeatedStart" : "_StopBetween");
                         });

// A larger chip whose bytes repeat where a smaller type ends reads as that type: measured so,
// and never called sure.
struct RepeatingChip {
    const char *chip;
    uint32_t period;
    std::vector<std::string> fits;
    std::vector<std::string> repeatingLarger;
};

class RepeatingContentsTest : public ::testing::TestWithParam<std::tuple<RepeatingChip, bool>> {};

TEST_P(RepeatingContentsTest, ReadsAsTheSmallerTypeAndIsNotSure)
{
    const auto &[chip, repeatedStart] = GetParam();
    DetectorBus bus(repeatedStart);
    std::vector<uint8_t> contents = contentsOf(Contents::Random, SimChip::create(chip.chip)->size());
    for (std::size_t i = chip.period; i < contents.size(); ++i)
        contents[i] = contents[i - chip.period];
    bus.insert(chip.chip, contents);

    const ChipDetection detection = bus.detect();

    EXPECT_EQ(detection.size, chip.period);
    EXPECT_EQ(namesOf(detection.fitting), chip.fits);
    EXPECT_EQ(namesOf(detection.repeatingLarger), chip.repeatingLarger);
    EXPECT_FALSE(detection.sure());
    bus.expectUntouched();
}

const RepeatingChip kRepeatingChips[] = {
    {"24C512", 32768, {"24C256"}, {"24C512"}},
    {"24C512", 4096, {"24C32"}, {"24C64", "24C128", "24C256", "24C512"}},
    {"24C02", 128, {"24C01"}, {"24C02", "SDA3526"}},
    {"SDA3526", 128, {"24C01"}, {"24C02", "SDA3526"}},
};

INSTANTIATE_TEST_SUITE_P(EqualParts, RepeatingContentsTest,
                         ::testing::Combine(::testing::ValuesIn(kRepeatingChips), ::testing::Bool()),
                         [](const auto &info) {
                             const RepeatingChip &chip = std::get<0>(info.param);
                             return std::string(chip.chip) + "_Every" + std::to_string(chip.period)
                                    + (std::get<1>(info.param) ? "_RepeatedStart" : "_StopBetween");
                         });

// What answers like a chip of more blocks, and what detect says of it.
struct Lookalike {
    const char *name;
    std::vector<std::pair<const char *, uint8_t>> chips; // model and address pins
    bool sameContents;    // the chips all hold the same bytes
    Contents contents;
    std::vector<uint8_t> answering;
    ChipDetection::Devices devices;
    std::vector<std::string> fits;
    std::size_t lookalikes;
};

const Lookalike kLookalikes[] = {
    {"TwentyFourLC02BAtAllEight", {{"24LC02B", 0}}, true, Contents::Random,
     {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}, ChipDetection::Devices::One, {"24C16"}, 1},
    {"TwentyFourLC01BAtAllEight", {{"24LC01B", 0}}, true, Contents::Random,
     {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}, ChipDetection::Devices::One, {"24C16"}, 1},
    {"TwentyFourLC04BAtAllEight", {{"24LC04B", 0}}, true, Contents::Random,
     {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}, ChipDetection::Devices::One, {"24C16"}, 1},
    {"TwoDifferent24C02", {{"24C02", 0}, {"24C02", 1}}, false, Contents::Random, {0x50, 0x51},
     ChipDetection::Devices::Several, {"24C02", "SDA3526"}, 0},
    {"TwoIdentical24C02", {{"24C02", 0}, {"24C02", 1}}, true, Contents::Random, {0x50, 0x51},
     ChipDetection::Devices::Several, {"24C02", "SDA3526"}, 0},
    {"FourIdentical24C02", {{"24C02", 0}, {"24C02", 1}, {"24C02", 2}, {"24C02", 3}}, true, Contents::Random,
     {0x50, 0x51, 0x52, 0x53}, ChipDetection::Devices::Several, {"24C02", "SDA3526"}, 0},
    {"TwoBlank24C02", {{"24C02", 0}, {"24C02", 1}}, true, Contents::ShortImage, {0x50, 0x51},
     ChipDetection::Devices::Unknown, {"24C04", "24CM01", "24LC1026"}, 1},
    {"Two24C512AtTheAddressesOfA24LC1025", {{"24C512", 0}, {"24C512", 4}}, false, Contents::Random, {0x50, 0x54},
     ChipDetection::Devices::Several, {"24C512"}, 0},
};

class LookalikeTest : public ::testing::TestWithParam<std::tuple<Lookalike, bool>> {};

TEST_P(LookalikeTest, IsNeverCalledSure)
{
    const auto &[lookalike, repeatedStart] = GetParam();
    DetectorBus bus(repeatedStart);
    for (std::size_t i = 0; i < lookalike.chips.size(); ++i) {
        const auto &[chip, pins] = lookalike.chips[i];
        const std::size_t size = SimChip::create(chip)->size();
        const unsigned seed = lookalike.sameContents ? 0 : static_cast<unsigned>(i);
        // Blank but for the same few bytes: nothing to follow a pointer by.
        std::vector<uint8_t> contents = lookalike.contents == Contents::Random ? contentsOf(Contents::Random, size, seed)
                                                                             : std::vector<uint8_t>(size, 0xFF);
        bus.insert(chip, contents, pins);
    }

    const ChipDetection detection = bus.detect();

    EXPECT_EQ(detection.answering, lookalike.answering);
    EXPECT_EQ(detection.devices, lookalike.devices);
    EXPECT_EQ(namesOf(detection.fitting), lookalike.fits);
    EXPECT_EQ(detection.lookalikes.size(), lookalike.lookalikes);
    EXPECT_FALSE(detection.sure());
    bus.expectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Aliases, LookalikeTest, ::testing::Combine(::testing::ValuesIn(kLookalikes), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_RepeatedStart" : "_StopBetween");
                         });

// A clock chip at 0x51 takes every byte after its register number as a register's new value:
// detect sends it nothing but register numbers, and tells it from a second block.
TEST(ChipDetectorCases, AClockBesideTheChipKeepsItsRegisters)
{
    for (const bool repeatedStart : {true, false}) {
        SCOPED_TRACE(repeatedStart ? "repeated START" : "STOP between messages");
        DetectorBus bus(repeatedStart);
        bus.insert("24C02", contentsOf(Contents::Random, 256));
        bus.addClock();
        const ChipDetection detection = bus.detect();
        EXPECT_EQ(detection.answering, (std::vector<uint8_t>{0x50, 0x51}));
        EXPECT_EQ(detection.devices, ChipDetection::Devices::Several);
        EXPECT_EQ(namesOf(detection.fitting), (std::vector<std::string>{"24C02", "SDA3526"}));
        EXPECT_FALSE(detection.sure());
        bus.expectUntouched();
    }
}

// The clock alone, and a two-byte chip with it: neither gets a byte it could store.
TEST(ChipDetectorCases, NothingIsStoredOnAClockOrATwoByteChip)
{
    for (const bool repeatedStart : {true, false}) {
        SCOPED_TRACE(repeatedStart ? "repeated START" : "STOP between messages");
        DetectorBus alone(repeatedStart);
        alone.addClock();
        EXPECT_EQ(alone.detect().answering, std::vector<uint8_t>{0x51});
        alone.expectUntouched();

        DetectorBus beside(repeatedStart);
        beside.insert("24C64", contentsOf(Contents::Random, 8192));
        beside.addClock();
        beside.detect();
        beside.expectUntouched();
    }
}

// The same through /dev/i2c-N, on a controller whose driver ends every message with a STOP.
TEST(ChipDetectorCases, AnI2cDevControllerWithoutRepeatedStartGetsNothingToStore)
{
    TempFolder root;
    const std::filesystem::path dev = std::filesystem::path(root.path()) / "dev";
    std::filesystem::create_directories(dev);
    std::ofstream(dev / "i2c-3") << "";
    for (const char *chip : {"24C02", "24C16", "24C256"}) {
        SCOPED_TRACE(chip);
        DetectorBus bus;
        bus.insert(chip, contentsOf(Contents::Random, SimChip::create(chip)->size()));
        bus.addClock();
        SimI2cDevMaster master(bus.bus, SimI2cDevKernel::kNoRepeatedStart, 3, dev, std::filesystem::path(root.path()) / "sys");
        const ChipDetection detection = ChipDetector(master).detect();
        EXPECT_EQ(detection.answering.front(), 0x50);
        bus.expectUntouched();
    }
}

TEST(ChipDetectorCases, EmptySocketAndSilentChipAnswerNothing)
{
    DetectorBus empty;
    const ChipDetection nothing = empty.detect();
    EXPECT_TRUE(nothing.empty());
    EXPECT_TRUE(nothing.waitedForWriteCycle);
    EXPECT_GE(empty.master.elapsed(), ChipDetector::writeCycleDeadline());

    DetectorBus silent;
    silent.insert("24C16", contentsOf(Contents::Random, 2048)).setNeverAcknowledge(true);
    const ChipDetection detection = silent.detect();
    EXPECT_TRUE(detection.empty());
    EXPECT_TRUE(detection.fitting.empty());
    EXPECT_FALSE(detection.sure());
}

// A chip finishing the write cycle of the run before acknowledges nothing for a while: detect
// waits for it rather than calling the socket empty.
TEST(ChipDetectorCases, AChipStillWritingIsWaitedFor)
{
    DetectorBus bus;
    SimChip &chip = bus.insert("24C16", contentsOf(Contents::Random, 2048));
    uint8_t write[] = {0x10, 0xAB};
    I2cMessage message{0x50, false, write, sizeof write};
    bus.master.transfer(&message, 1);
    ASSERT_TRUE(chip.busyAt(bus.bus->nowUs()));

    const ChipDetection detection = bus.detect();
    EXPECT_TRUE(detection.waitedForWriteCycle);
    EXPECT_EQ(detection.answering.size(), 8u);
    EXPECT_TRUE(detection.sure());
}

// FF everywhere reads the same whatever the address: only the addresses are known, and no
// second address byte is sent to find out more.
TEST(ChipDetectorCases, BlankChipKeepsEveryTypeAtItsAddresses)
{
    for (const char *chip : {"24C02", "24C64"}) {
        SCOPED_TRACE(chip);
        DetectorBus bus;
        bus.insert(chip, {});
        const ChipDetection detection = bus.detect();
        EXPECT_EQ(detection.answering, std::vector<uint8_t>{0x50});
        EXPECT_EQ(detection.width, ChipDetection::Width::Undecided);
        EXPECT_FALSE(detection.addressBytes.has_value());
        EXPECT_EQ(detection.sizeFinding, ChipDetection::Size::NoWidth);
        EXPECT_EQ(namesOf(detection.fitting),
                  (std::vector<std::string>{"24C01", "24C02", "SDA3526", "24C32", "24C64", "24C128", "24C256",
                                            "24C512"}));
        EXPECT_FALSE(detection.sure());
        bus.expectUntouched();
    }
}

} // namespace
