#include "DeviceEngine.h"
#include "EepromChipAccess.h"
#include "OperationObserver.h"
#include "SimByteBus.h"
#include "SimI2cMaster.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

class QuietObserver : public OperationObserver {
public:
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

class PageWriteTest : public ::testing::TestWithParam<const char *> {};

// Fast writes fill each page with one write cycle and never run past its end: as many cycles as
// pages (bytes, for the SDA chips), and every byte where it belongs.
TEST_P(PageWriteTest, OneWriteCycleAPage)
{
    const EepromType &type = EepromTypes::byName(GetParam());
    auto bus = std::make_shared<SimByteBus>();
    SimChip &chip = *bus->insertChip(SimChip::create(type));
    EepromChipAccess access(std::make_shared<SimI2cMaster>(bus), type, EepromChipAccess::Mode::Fast);
    std::mt19937 generator(type.size);
    std::vector<uint8_t> image(type.size);
    for (uint8_t &byte : image)
        byte = static_cast<uint8_t>(generator());

    QuietObserver observer;
    DeviceEngine::writeDevice(access, image, observer);

    EXPECT_EQ(chip.memory(), image);
    EXPECT_EQ(chip.writeCycles(), type.pageWrites() ? type.size / type.pageSize : type.size);
}

INSTANTIATE_TEST_SUITE_P(EveryType, PageWriteTest,
                         ::testing::Values("24C01", "24C02", "24C04", "24C08", "24C16", "24C32", "24C64", "24C128",
                                           "24C256", "24C512", "24CM01", "24CM02", "SDA3526", "SDA3546", "SDA3586"));

} // namespace
