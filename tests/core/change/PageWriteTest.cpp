#include "DeviceEngine.h"
#include "EepromChipAccess.h"
#include "OperationObserver.h"
#include "SimByteBus.h"
#include "SimI2cMaster.h"

#include <gtest/gtest.h>

#include "I2cError.h"

#include <memory>
#include <random>
#include <string>

namespace {

class QuietObserver : public OperationObserver {
public:
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

// The type the user chooses, by a name printed on the chip, and the chip in the socket as its
// datasheet describes it.
struct ChipByName {
    const char *chosen;
    const char *inSocket;
};

void PrintTo(const ChipByName &chip, std::ostream *out)
{
    *out << chip.chosen << " on a " << chip.inSocket;
}

std::vector<uint8_t> randomImage(uint32_t size)
{
    std::mt19937 generator(size);
    std::vector<uint8_t> image(size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(generator());
    return image;
}

// Writes the whole image the fast way, as a write of the chosen type does.
SimChip &writeAs(SimByteBus &bus, const char *chosen, const char *inSocket, const std::vector<uint8_t> &image)
{
    auto shared = std::shared_ptr<SimByteBus>(&bus, [](SimByteBus *) {});
    SimChip &chip = *bus.insertChip(SimChip::create(inSocket));
    EepromChipAccess access(std::make_shared<SimI2cMaster>(shared), EepromTypes::byName(chosen),
                            EepromChipAccess::Mode::Fast);
    QuietObserver observer;
    DeviceEngine::writeDevice(access, image, observer);
    return chip;
}

class PageWriteTest : public ::testing::TestWithParam<ChipByName> {};

// Fast writes fill each page with one write cycle and never run past its end: as many cycles as
// pages (bytes, for the SDA chips), and every byte where it belongs.
TEST_P(PageWriteTest, OneWriteCycleAPage)
{
    const EepromType &type = EepromTypes::byName(GetParam().chosen);
    const std::vector<uint8_t> image = randomImage(type.size);
    SimByteBus bus;
    const SimChip &chip = writeAs(bus, GetParam().chosen, GetParam().inSocket, image);

    EXPECT_EQ(chip.memory(), image);
    EXPECT_EQ(chip.writeCycles(), type.pageWrites() ? type.size / type.pageSize : type.size);
}

INSTANTIATE_TEST_SUITE_P(EveryType, PageWriteTest,
                         ::testing::Values(ChipByName{"24C01", "24C01"}, ChipByName{"24C02", "24C02"},
                                           ChipByName{"24C04", "24C04"}, ChipByName{"24C08", "24C08"},
                                           ChipByName{"24C16", "24C16"}, ChipByName{"24C32", "24C32"},
                                           ChipByName{"24C64", "24C64"}, ChipByName{"24C128", "24C128"},
                                           ChipByName{"24C256", "24C256"}, ChipByName{"24C512", "24C512"},
                                           ChipByName{"24CM01", "24CM01"}, ChipByName{"24CM02", "24CM02"},
                                           ChipByName{"SDA3526", "SDA3526"}, ChipByName{"SDA3546", "SDA3546"},
                                           ChipByName{"SDA3586", "SDA3586"}));

// The makers' variants by the names printed on them: B parts without address pins, ST's and
// onsemi's 16-byte pages written as the 8 of the name's smallest, the 1-Mbit parts with their
// own block bit and page.
INSTANTIATE_TEST_SUITE_P(MakersVariants, PageWriteTest,
                         ::testing::Values(ChipByName{"24LC01B", "24LC01B"}, ChipByName{"24LC02B", "24LC02B"},
                                           ChipByName{"24LC04B", "24LC04B"}, ChipByName{"24LC08B", "24LC08B"},
                                           ChipByName{"24LC16B", "24LC16B"}, ChipByName{"M24C02", "M24C02"},
                                           ChipByName{"CAT24C02", "CAT24C02"}, ChipByName{"AT24CM01", "24CM01"},
                                           ChipByName{"M24M01", "24CM01"}, ChipByName{"24LC1025", "24LC1025"},
                                           ChipByName{"24FC1025", "24LC1025"}, ChipByName{"24LC1026", "24LC1026"}),
                         [](const auto &info) { return std::string(info.param.chosen); });

// What the variants were added for: the 1-Mbit parts written as each other lose data, by page
// wrap (256-byte pages into 128) or by a block bit in the wrong place.
TEST(PageWriteMismatch, AOneMegabitPartWrittenAsAnotherLosesData)
{
    for (const ChipByName mismatch : {ChipByName{"24CM01", "24LC1026"}, ChipByName{"24CM01", "24LC1025"},
                                      ChipByName{"24LC1025", "24LC1026"}}) {
        SCOPED_TRACE(mismatch.chosen + std::string(" on ") + mismatch.inSocket);
        const std::vector<uint8_t> image = randomImage(131072);
        SimByteBus bus;
        try {
            EXPECT_NE(writeAs(bus, mismatch.chosen, mismatch.inSocket, image).memory(), image);
        } catch (const I2cError &) {
            // the chip's second block answers elsewhere: the write stopped half way
        }
    }
}

} // namespace
