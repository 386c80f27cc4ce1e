#include "Spi25PartName.h"
#include "SpiChipTable.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

struct Printed {
    const char *printed;
    const char *part;  // nullptr: it names none
    Names candidates; // when it names none
};

} // namespace

// Names as the makers' ordering codes print them, against the shipped list: the package,
// temperature and packing letters are left out; the letter that picks the part is not, and a
// name without it is refused with the parts it could be.
TEST(Spi25PartName, PrintedNamesFindTheirPart)
{
    const Printed cases[] = {
        {"25LC040A", "25LC040A", {}},
        {"25lc040a-i/sn", "25LC040A", {}},
        {"25LC040-I/P", "25LC040", {}},
        {"25C040-I/P", "25LC040", {}},
        {"25LC640A-I/SN", "25LC640A", {}},
        {"25LC640AT-I/SN", "25LC640A", {}},
        {"25AA1024-I/P", "25LC1024", {}},
        {"25AA160DT-I/SN", "25LC160D", {}},
        {"25LC080B-I/ST", "25LC080B", {}},
        {"AT25256B-SSHL-T", "AT25256B", {}},
        {"M95256-WMN6TP", "M95256", {}},
        {"M95M02-DRMN6TP", "M95M02", {}},
        {"CAT25256VI-GT3", "CAT25256", {}},
        {"CAT25M01VE-GT3", "CAT25M01", {}},
        // The part letter left out, or one the list does not have.
        {"25LC080-I/SN", nullptr, {"25LC080A", "25LC080B", "25LC080C", "25LC080D"}},
        {"25AA160T-I/P", nullptr, {"25AA160A", "25AA160B", "25AA160C", "25AA160D"}},
        {"25LC040T-I/SN", nullptr, {"25LC040A", "25LC040"}},
        {"AT25256-10PI", nullptr, {"AT25256B"}},
        // A digit never starts a suffix; a name that is no part's.
        {"M950400", nullptr, {}},
        {"CAT25M0", nullptr, {}},
        {"25LC", nullptr, {}},
        {"W25Q64", nullptr, {}},
    };
    for (const Printed &c : cases) {
        SCOPED_TRACE(c.printed);
        const Spi25PartName::Match match = Spi25PartName::find(c.printed, SpiChipTable::eeproms());
        EXPECT_EQ(match.part ? match.part->name : "(none)", c.part ? c.part : "(none)");
        EXPECT_EQ(match.candidates, c.candidates);
    }
    EXPECT_EQ(SpiChipTable::eepromByName("25LC640AT-I/SN"), SpiChipTable::eepromByName("25aa640a"));
    EXPECT_EQ(Spi25PartName::refusal("25LC080-I/SN", SpiChipTable::eepromCandidates("25LC080-I/SN")),
              "'25LC080-I/SN' leaves out the letter after the number that picks the part: it could be a 25LC080A, "
              "25LC080B, 25LC080C or 25LC080D; give the name as printed on the chip");
}

// Where a family has a part with a letter and one without, a letter after the plain name picks
// a part: one the list does not have is refused, never read as a suffix of the plain one.
TEST(Spi25PartName, ALetterThatPicksAPartIsNoSuffix)
{
    std::vector<Spi25Type> parts(3);
    parts[0].name = "X25080";
    parts[1].name = "X25080A";
    parts[2].name = "X25160";
    const Spi25PartName::Match other = Spi25PartName::find("X25080B-I/SN", parts);
    EXPECT_EQ(other.part, nullptr);
    EXPECT_EQ(other.candidates, (Names{"X25080", "X25080A"}));
    EXPECT_EQ(Spi25PartName::find("X25080-I/SN", parts).part, &parts[0]);
    EXPECT_EQ(Spi25PartName::find("X25080AT-I/SN", parts).part, &parts[1]);
    EXPECT_EQ(Spi25PartName::find("X25160BT", parts).part, &parts[2]) << "no X25160 with a letter: B is a suffix";
}
