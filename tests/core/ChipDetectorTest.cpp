/*
 * Runs a chip detector against simulated chips and compares its findings with a table of types. A
 * DetectorSocket ties a simulated byte bus to an I2C master: insert loads a chip directly, and
 * detect then probes it through the master. The parameterised test covers each type with full and
 * short contents. The other cases cover sockets that do not answer, blank chips and a uniform
 * start, where the detector has to leave questions open.
 */
#include "ChipDetector.h"

#include "SimByteBus.h"
#include "SimI2cMaster.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// What a chip of each type shows on the bus by its datasheet: the addresses its blocks answer
// at with its address pins low, its word-address bytes, and the types of the same size and
// addressing that reads cannot tell from it.
struct Expectation {
    const char *type;
    std::vector<uint8_t> answering;
    unsigned addressBytes;
    std::vector<std::string> fits;
};

// Addresses and fitting names are compared in order, so keep both as the detector reports them.
// The 24C16 answers at eight addresses, one for each 256 of its 2048 bytes; the SDA3546 has its
// two blocks at 0x50 and 0x52, not side by side.
const Expectation kExpectations[] = {
    {"24C01", {0x50}, 1, {"24C01"}},
    {"24C02", {0x50}, 1, {"24C02", "SDA3526"}},
    {"24C04", {0x50, 0x51}, 1, {"24C04"}},
    {"24C08", {0x50, 0x51, 0x52, 0x53}, 1, {"24C08"}},
    {"24C16", {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57}, 1, {"24C16"}},
    {"24C32", {0x50}, 2, {"24C32"}},
    {"24C64", {0x50}, 2, {"24C64"}},
    {"24C128", {0x50}, 2, {"24C128"}},
    {"24C256", {0x50}, 2, {"24C256"}},
    {"24C512", {0x50}, 2, {"24C512"}},
    {"24CM01", {0x50, 0x51}, 2, {"24CM01"}},
    {"24CM02", {0x50, 0x51, 0x52, 0x53}, 2, {"24CM02"}},
    {"SDA3526", {0x50}, 1, {"24C02", "SDA3526"}},
    {"SDA3546", {0x50, 0x52}, 1, {"SDA3546"}},
    {"SDA3586", {0x50, 0x52, 0x54, 0x56}, 1, {"SDA3586"}},
};

enum class Contents { Random, ShortImage };

// Seeding with the size gives a type the same bytes on each run, so a failure can be repeated. A
// ShortImage needs a size of at least 48: with 256 bytes, 0 to 47 are random and 48 to 255 stay
// FF.
std::vector<uint8_t> contentsOf(Contents contents, std::size_t size)
{
    std::mt19937 generator(static_cast<unsigned>(size));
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

class DetectorSocket {
public:
    // Sets the bytes on the chip itself instead of sending them over the bus; the tests expect no
    // write cycles afterwards. Contents shorter than the chip leave the rest as it was created, so
    // an empty vector gives a blank chip.
    SimChip &insert(const char *type, const std::vector<uint8_t> &contents)
    {
        SimChip &chip = *bus->insertChip(SimChip::create(EepromTypes::byName(type)));
        for (std::size_t i = 0; i < contents.size(); ++i)
            chip.setByte(i, contents[i]);
        return chip;
    }
    ChipDetection detect() { return ChipDetector(master).detect(); }

    // Declared before master, whose initialiser needs a bus that already exists.
    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    SimI2cMaster master{bus};
};

class ChipDetectorTest : public ::testing::TestWithParam<std::tuple<Expectation, Contents>> {};

TEST_P(ChipDetectorTest, TellsTheTypeAndLeavesTheMemoryAsItWas)
{
    const auto &[expected, kind] = GetParam();
    DetectorSocket socket;
    const std::vector<uint8_t> contents = contentsOf(kind, EepromTypes::byName(expected.type).size);
    const SimChip &chip = socket.insert(expected.type, contents);

    const ChipDetection detection = socket.detect();

    EXPECT_EQ(detection.answering, expected.answering);
    EXPECT_EQ(detection.width, ChipDetection::Width::Measured);
    EXPECT_EQ(detection.addressBytes, expected.addressBytes);
    EXPECT_EQ(detection.sizeFinding, ChipDetection::Size::Measured);
    EXPECT_EQ(detection.size, chip.size());
    EXPECT_EQ(namesOf(detection.fitting), expected.fits);
    EXPECT_TRUE(detection.sure());
    EXPECT_EQ(chip.memory(), contents);
    // Comparing memory alone would miss a cycle that wrote back the same value. To a chip with one
    // address byte a second one is data, and a STOP after it would start such a cycle.
    EXPECT_EQ(chip.writeCycles(), 0u) << "no STOP followed written bytes";
}

INSTANTIATE_TEST_SUITE_P(EveryType, ChipDetectorTest,
                         ::testing::Combine(::testing::ValuesIn(kExpectations),
                                            ::testing::Values(Contents::Random, Contents::ShortImage)),
                         [](const auto &info) {
                             // Test names may hold just letters, digits and underscores, as in
                             // 24C01_ShortImage.
                             return std::string(std::get<0>(info.param).type)
                                    + (std::get<1>(info.param) == Contents::Random ? "_Random" : "_ShortImage");
                         });

TEST(ChipDetectorCases, EmptySocketAndSilentChipAnswerNothing)
{
    DetectorSocket empty;
    EXPECT_TRUE(empty.detect().empty());

    DetectorSocket silent;
    // The chip is there and full of data, but without an acknowledge it has to look like an empty
    // socket.
    silent.insert("24C16", contentsOf(Contents::Random, 2048)).setNeverAcknowledge(true);
    const ChipDetection detection = silent.detect();
    EXPECT_TRUE(detection.empty());
    EXPECT_TRUE(detection.fitting.empty());
    EXPECT_FALSE(detection.sure());
}

// FF everywhere reads the same whatever the address: only the addresses are known.
TEST(ChipDetectorCases, BlankChipKeepsEveryTypeAtItsAddresses)
{
    for (const char *type : {"24C02", "24C64"}) {
        SCOPED_TRACE(type);
        DetectorSocket socket;
        const SimChip &chip = socket.insert(type, {});
        const ChipDetection detection = socket.detect();
        EXPECT_EQ(detection.answering, std::vector<uint8_t>{0x50});
        EXPECT_EQ(detection.width, ChipDetection::Width::Undecided);
        EXPECT_FALSE(detection.addressBytes.has_value());
        EXPECT_EQ(detection.sizeFinding, ChipDetection::Size::NoWidth);
        // Every type in the table that answers at 0x50 alone remains, whether it takes one address
        // byte or two. The 24C04 is out because it would answer at 0x51 as well.
        EXPECT_EQ(namesOf(detection.fitting),
                  (std::vector<std::string>{"24C01", "24C02", "SDA3526", "24C32", "24C64", "24C128", "24C256",
                                            "24C512"}));
        EXPECT_FALSE(detection.sure());
        EXPECT_EQ(chip.memory(), std::vector<uint8_t>(chip.size(), 0xFF));
        EXPECT_EQ(chip.writeCycles(), 0u);
    }
}

// Only the start is looked at: one value repeated there leaves width and size open, however
// lively the rest; some data there is enough.
TEST(ChipDetectorCases, TheStartDecides)
{
    std::vector<uint8_t> contents = contentsOf(Contents::Random, 4096);
    std::fill(contents.begin(), contents.begin() + 256, 0x00);
    DetectorSocket uniform;
    uniform.insert("24C32", contents);
    const ChipDetection open = uniform.detect();
    EXPECT_EQ(open.width, ChipDetection::Width::Undecided);
    EXPECT_FALSE(open.size.has_value());
    EXPECT_FALSE(open.sure());

    // Puts 64 random bytes at offsets 32 to 95. They lie 992 bytes below their source, which is
    // not a power of two, so they do not look like the wrap-around of a smaller chip.
    std::copy_n(contents.begin() + 1024, 64, contents.begin() + 32);
    DetectorSocket lively;
    lively.insert("24C32", contents);
    const ChipDetection detection = lively.detect();
    EXPECT_EQ(detection.addressBytes, 2u);
    EXPECT_EQ(detection.size, 4096u);
    EXPECT_TRUE(detection.sure());
}

} // namespace
