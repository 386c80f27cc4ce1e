#include "Microwire93ChipAccess.h"
#include "Microwire93Detector.h"
#include "MicrowireError.h"
#include "RandomBytes.h"
#include "SimMicrowireEeprom.h"
#include "SimMicrowireMaster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

} // namespace

class Microwire93RoundTrip : public testing::TestWithParam<std::string> {};

// The program's part table against the model of the datasheets, every size and organisation.
TEST_P(Microwire93RoundTrip, WholeChipThroughTheMemorySeam)
{
    const Microwire93Type type = Microwire93Type::byName(GetParam());
    auto chip = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(type.size, type.wordBits));
    auto master = std::make_shared<SimMicrowireMaster>(chip);
    Microwire93ChipAccess access(master, type, 3300);
    const std::vector<uint8_t> image = randomBytes(type.size, type.size + type.wordBits);
    for (uint32_t address = 0; address < type.size; address += access.writeRun(address))
        access.write(address, image.data() + address, access.writeRun(address));
    access.restoreProtection();
    EXPECT_EQ(chip->memory(), image);
    EXPECT_FALSE(chip->writeEnabled());
    EXPECT_EQ(chip->writeCycles(), type.words());
    EXPECT_TRUE(chip->faults().empty()) << chip->faults().front();
    std::vector<uint8_t> back(type.size);
    for (uint32_t address = 0; address < type.size; address += access.readRun(address))
        access.read(address, back.data() + address, access.readRun(address));
    EXPECT_EQ(back, image);
}

INSTANTIATE_TEST_SUITE_P(EveryPart, Microwire93RoundTrip, testing::ValuesIn(Microwire93Type::names()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             name.erase(name.find('-'), 1);
                             return name;
                         });

TEST(Microwire93Model, TellsAMissingPartAndTheWrongOrganisation)
{
    const auto messageOf = [](std::shared_ptr<SimMicrowireEeprom> chip, const char *name) {
        Microwire93ChipAccess access(std::make_shared<SimMicrowireMaster>(chip), Microwire93Type::byName(name), 3300);
        const uint8_t word[2] = {0, 0};
        try {
            access.write(0, word, 2);
        } catch (const MicrowireError &error) {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    EXPECT_THAT(messageOf(nullptr, "93C66-x16"), HasSubstr("no part answers"));
    auto x8 = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(2048, 8));
    EXPECT_THAT(messageOf(x8, "93C86-x16"), HasSubstr("after 11 address bits, as a 93C76 (x8) or 93C86 (x8) does"));
    EXPECT_EQ(x8->writeCycles(), 0u);
}

TEST(Microwire93Model, ErasesWithEralAtFiveVolts)
{
    auto chip = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(512, 8), 5000);
    chip->memory().assign(512, 0x00);
    auto master = std::make_shared<SimMicrowireMaster>(chip);
    Microwire93ChipAccess access(master, Microwire93Type::byName("93C66-x8"), 5000);
    access.eraseChip();
    EXPECT_EQ(chip->memory(), std::vector<uint8_t>(512, 0xFF));
    EXPECT_EQ(chip->writeCycles(), 1u);
    EXPECT_FALSE(chip->writeEnabled());
}

struct DetectCase {
    uint32_t size;
    unsigned wordBits;
    bool blank;
    const char *says;
};

class Microwire93Detect : public testing::TestWithParam<DetectCase> {};

// The address bits give the pair; only halves that differ name the larger part of it.
TEST_P(Microwire93Detect, TellsWhatReadingCanTell)
{
    const DetectCase &c = GetParam();
    auto chip = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(c.size, c.wordBits));
    if (!c.blank)
        chip->memory() = randomBytes(c.size, c.size);
    SimMicrowireMaster master(chip);
    const std::string text = Microwire93Detector::describe(Microwire93Detector::detect(master));
    EXPECT_THAT(text, HasSubstr(c.says));
    EXPECT_EQ(chip->writeCycles(), 0u);
    EXPECT_EQ(chip->memory() == std::vector<uint8_t>(c.size, 0xFF), c.blank) << "read only";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Microwire93Detect,
    testing::Values(DetectCase{128, 16, false, "after 6 address bits: a 93C46 (x16)"},
                    DetectCase{128, 8, true, "after 7 address bits: a 93C46 (x8)"},
                    DetectCase{512, 16, false, "after 8 address bits: a 93C66 (x16)"},
                    DetectCase{512, 16, true, "a 93C56 (x16) or 93C66 (x16); its halves read alike"},
                    DetectCase{256, 8, false, "after 9 address bits: a 93C56 (x8) or 93C66 (x8); its halves"},
                    DetectCase{2048, 8, false, "after 11 address bits: a 93C86 (x8)"},
                    DetectCase{1024, 16, false, "a 93C76 (x16) or 93C86 (x16); its halves read alike"}));

TEST(Microwire93Model, DetectsAnEmptySocket)
{
    SimMicrowireMaster master(nullptr);
    EXPECT_EQ(Microwire93Detector::describe(Microwire93Detector::detect(master)),
              "Microwire: no part answers (DO never drives a READ's dummy 0)");
}

// The slowest part takes 1 MHz from 2.7 V: a faster clock is a fault of the master's.
TEST(Microwire93Model, AClockFasterThanThePartTakesIsAFault)
{
    for (uint32_t hz : {1'000'000u, 2'000'000u}) {
        auto chip = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(128, 8));
        Microwire93ChipAccess access(std::make_shared<SimMicrowireMaster>(chip, hz), Microwire93Type::byName("93C46-x8"),
                                     3300);
        uint8_t byte = 0;
        access.read(0, &byte, 1);
        EXPECT_EQ(chip->faults().empty(), hz == 1'000'000u) << hz;
    }
}
