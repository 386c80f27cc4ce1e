#include "SimSpiEeprom.h"
#include "SimSpiMaster.h"
#include "Spi25ChipAccess.h"
#include "Spi25Shape.h"
#include "SpiChipTable.h"
#include "SpiError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <random>

using testing::HasSubstr;

namespace {

using std::chrono::milliseconds;

// Datasheet figures of parts the models have no sheet of, written here apart from the table:
// Microchip 25AA256/25LC256 (DS21822F), 25AA010A/25LC010A (DS21832H), Atmel AT25020B
// (DS20006251A).
const SimSpiEepromSheet &sheetOf(const std::string &name)
{
    static const std::vector<SimSpiEepromSheet> more = {
        {"25LC256", 32768, 64, 2, false, true, milliseconds(5)},
        {"25LC010A", 128, 16, 1, false, false, milliseconds(5)},
        {"AT25020B", 256, 8, 1, false, true, milliseconds(5)},
    };
    for (const SimSpiEepromSheet &sheet : more) {
        if (sheet.name == name)
            return sheet;
    }
    return SimSpiEepromSheet::byName(name);
}

struct Fit {
    const char *socket;
    const char *named;
    const char *refusal; // nullptr: the part fits
};

void PrintTo(const Fit &fit, std::ostream *out)
{
    *out << fit.socket << " named " << fit.named;
}

class Spi25FitTest : public testing::TestWithParam<Fit> {
protected:
    Spi25FitTest()
        : chip(std::make_shared<SimSpiEeprom>(sheetOf(GetParam().socket))), master(std::make_shared<SimSpiMaster>(chip))
    {
        std::mt19937 random(31);
        for (uint8_t &byte : chip->memory())
            byte = static_cast<uint8_t>(random());
    }

    std::shared_ptr<SimSpiEeprom> chip;
    std::shared_ptr<SimSpiMaster> master;
};

} // namespace

// A chip holding data is measured before its first read: a part named with another width or
// size is refused with what was seen, before a byte is read for a backup or written.
TEST_P(Spi25FitTest, TheNamedPartMustReadAsTheChipDoes)
{
    const Fit fit = GetParam();
    const std::vector<uint8_t> before = chip->memory();
    Spi25ChipAccess access(master, *SpiChipTable::eepromByName(fit.named));
    std::vector<uint8_t> read(8), page(8, 0x5A); // inside the smallest page
    std::string message = "(no error)";
    try {
        access.read(0, read.data(), static_cast<uint32_t>(read.size()));
        access.write(0, page.data(), static_cast<uint32_t>(page.size()));
    } catch (const SpiError &error) {
        message = error.what();
    }
    if (!fit.refusal) {
        EXPECT_EQ(message, "(no error)");
        EXPECT_EQ(chip->memory()[0], 0x5A);
        return;
    }
    EXPECT_THAT(message, HasSubstr(fit.refusal));
    EXPECT_THAT(message, HasSubstr("Nothing was read for a backup nor written"));
    EXPECT_EQ(chip->memory(), before);
    EXPECT_EQ(chip->writeCycles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Spi25FitTest,
    testing::Values(
        // 3 and 2 address bytes, both ways.
        Fit{"25LC1024", "25LC640A", "the chip in the socket takes 3-byte addresses, a 25LC640A takes 2; it reads like a 25LC1024"},
        Fit{"25LC640A", "25LC1024",
            "the chip in the socket takes 2-byte addresses, a 25LC1024 takes 3; it reads like a 25LC640, 25LC640A, AT25640B, M95640 or CAT25640"},
        // 1 address byte (A8 in the instruction) against 2 and 3.
        Fit{"25LC040", "25LC640A", "takes 1-byte addresses, a 25LC640A takes 2; it reads like a 25LC040A, 25LC040, AT25040B, M95040 or CAT25040"},
        Fit{"25LC1024", "25LC040", "takes 3-byte addresses, a 25LC040 takes 1"},
        // One width, another size: the address wraps where the chip ends.
        Fit{"25LC640A", "25LC256", "takes 2-byte addresses as a 25LC256 does, but holds 8 KB (its address wraps there, "
                                   "unless its data repeats every 8 KB), and a 25LC256 32 KB; it reads like a 25LC640, "
                                   "25LC640A, AT25640B, M95640 or CAT25640"},
        Fit{"25LC256", "25LC640A", "but holds 32 KB (its address wraps there), and a 25LC640A 8 KB; it reads like a "
                                   "25LC256, AT25256B, M95256 or CAT25256"},
        Fit{"25LC040", "25LC010A", "but holds 512 bytes (its address wraps there), and a 25LC010A 128 bytes"},
        Fit{"25LC010A", "25LC040", "but holds 128 bytes (its address wraps there, unless its data repeats every 128 bytes), "
                                    "and a 25LC040 512 bytes"},
        Fit{"AT25020B", "25LC010A", "but holds more than 128 bytes (its address does not wrap there)"},
        // The parts named right.
        Fit{"25LC1024", "25LC1024", nullptr}, Fit{"25LC640A", "25LC640", nullptr}, Fit{"25LC256", "M95256", nullptr},
        Fit{"25LC040", "AT25040B", nullptr}, Fit{"25LC010A", "AT25010B", nullptr}, Fit{"AT25020B", "AT25020B", nullptr}));

// A chip that reads alike at its start cannot be measured: it is taken as named, and the note
// says so; one that holds data is measured whole.
TEST(Spi25ShapeTest, BlankOrRepeatingChipsAreTakenAsNamedWithANote)
{
    auto chip = std::make_shared<SimSpiEeprom>(SimSpiEepromSheet::byName("25LC1024"));
    auto master = std::make_shared<SimSpiMaster>(chip);
    const Spi25Type &named = *SpiChipTable::eepromByName("25LC640A");
    EXPECT_THAT(Spi25ChipAccess(master, named).identify(),
                HasSubstr("the address width and size of the chip in the socket cannot be told by reading (its first 64 "
                          "bytes all read FFh, as a blank chip does): it is taken to be the 25LC640A named"));
    for (std::size_t i = 0; i < chip->memory().size(); ++i)
        chip->memory()[i] = static_cast<uint8_t>(i % 16);
    EXPECT_THAT(Spi25ChipAccess(master, named).identify(), HasSubstr("its first bytes repeat every 16 bytes"));

    // Data that repeats every 64 KB reads as a 64 KB chip would: the width is sure, the size a
    // least one, and the refusal says so.
    for (std::size_t i = 0; i < chip->memory().size(); ++i)
        chip->memory()[i] = static_cast<uint8_t>(i * 7 + i / 256 * 61);
    const Spi25Shape repeating = Spi25Shape::measure(*master);
    EXPECT_EQ(repeating.addressBytes(), 3);
    EXPECT_EQ(repeating.size(), 65536u);
    EXPECT_THAT(repeating.describe(), HasSubstr("it reads like a 25LC1024, AT25M01, M95M01, CAT25M01, M95M02, CAT25M02 or M95M04 whose data "
                                                "repeats every 64 KB"));
    EXPECT_THAT(repeating.misfit(*SpiChipTable::eepromByName("25LC1024")),
                HasSubstr("holds 64 KB (its address wraps there, unless its data repeats every 64 KB)"));

    std::mt19937 random(5);
    for (uint8_t &byte : chip->memory())
        byte = static_cast<uint8_t>(random());
    const Spi25Shape shape = Spi25Shape::measure(*master);
    EXPECT_EQ(shape.addressBytes(), 3);
    EXPECT_EQ(shape.size(), 131072u);
    EXPECT_EQ(Spi25ChipAccess(master, *SpiChipTable::eepromByName("25LC1024")).identify(), "");
    EXPECT_EQ(shape.describe(), "it takes 3-byte addresses (measured) and holds 128 KB (its address wraps there, "
                                "measured): it reads like a 25LC1024, AT25M01, M95M01 or CAT25M01");
}
