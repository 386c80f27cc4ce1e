// A 93Cxx part on spidev against the kernel's stand-in: chip select active high, zeros before
// the start bit, the write cycle polled on the host.
#include "Microwire93ChipAccess.h"
#include "MicrowireError.h"
#include "SimMicrowireEeprom.h"
#include "SimSpidevMaster.h"
#include "SpidevMicrowireMaster.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <linux/spi/spidev.h>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class SpidevMicrowireTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kavlet-spidev-mw-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "dev");
        fs::create_directories(root / "sys");
        std::ofstream(root / "dev/spidev0.0") << "";
    }
    void TearDown() override { fs::remove_all(root); }

    std::shared_ptr<SimSpidevMaster> spidev(bool chipSelectHigh)
    {
        return std::make_shared<SimSpidevMaster>(SimSpidevKernel::Options{}, 0, 0, SpidevMicrowireMaster::kMaxKilohertz,
                                                 root / "dev", root / "sys", chipSelectHigh);
    }

    fs::path root;
};

} // namespace

TEST_P(SpidevMicrowireTest, WritesAndReadsTheWholePart)
{
    const Microwire93Type type = Microwire93Type::byName(GetParam());
    auto part = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(type.size, type.wordBits));
    auto spi = spidev(true);
    spi->kernel().insertMicrowire(part);
    Microwire93ChipAccess access(std::make_shared<SpidevMicrowireMaster>(spi), type, 3300);
    std::vector<uint8_t> image(type.size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 5);
    for (uint32_t address = 0; address < type.size; address += access.writeRun(address))
        access.write(address, image.data() + address, access.writeRun(address));
    EXPECT_EQ(part->memory(), image);
    EXPECT_FALSE(part->writeEnabled());
    EXPECT_TRUE(part->faults().empty()) << part->faults().front();
    EXPECT_EQ(spi->kernel().mode(), SPI_MODE_0 | SPI_CS_HIGH);
    // Polled: each word about its 10 ms cycle, not much more.
    EXPECT_LT(spi->kernel().now(), type.words() * std::chrono::microseconds(11'000));
    std::vector<uint8_t> back(type.size);
    for (uint32_t address = 0; address < type.size; address += access.readRun(address))
        access.read(address, back.data() + address, access.readRun(address));
    EXPECT_EQ(back, image);
}

// Commands that end on a byte (93C46 x16: 1 + 2 + 6 bits) and that do not (93C66 x8: 12).
INSTANTIATE_TEST_SUITE_P(Parts, SpidevMicrowireTest, testing::Values("93C46-x16", "93C66-x8"));

TEST_F(SpidevMicrowireTest, APartWithChipSelectActiveLowDoesNotAnswer)
{
    auto part = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(128, 8));
    auto spi = spidev(false);
    spi->kernel().insertMicrowire(part);
    Microwire93ChipAccess access(std::make_shared<SpidevMicrowireMaster>(spi), Microwire93Type::byName("93C46-x8"), 3300);
    uint8_t byte = 0;
    try {
        access.read(0, &byte, 1);
        ADD_FAILURE() << "it answered";
    } catch (const MicrowireError &error) {
        EXPECT_THAT(error.what(), HasSubstr("no part answers"));
    }
}
