#include "Microwire93Type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

struct TypeCase {
    const char *name;
    unsigned org;
    const char *title;
    uint32_t size;
    unsigned addressBits;
};

class Microwire93TypeNames : public testing::TestWithParam<TypeCase> {};

TEST_P(Microwire93TypeNames, TakeTheirSizeAndOrganisation)
{
    const TypeCase &c = GetParam();
    const Microwire93Type type = Microwire93Type::byName(c.name, c.org);
    EXPECT_EQ(type.title(), c.title);
    EXPECT_EQ(type.size, c.size);
    EXPECT_EQ(type.addressBits, c.addressBits);
    EXPECT_EQ(type.geometry(false).pageSize, type.wordBytes());
    EXPECT_EQ(type.geometry(false).chipEraseTime.count(), 0);
    EXPECT_GT(type.geometry(true).chipEraseTime.count(), 0);
}

// Address bits from the datasheets' instruction tables; the A and B parts are fixed x8 and x16.
INSTANTIATE_TEST_SUITE_P(Table, Microwire93TypeNames,
                         testing::Values(TypeCase{"93C46", 8, "93C46 (x8)", 128, 7},
                                         TypeCase{"93LC46B", 0, "93C46 (x16)", 128, 6},
                                         TypeCase{"93aa46a", 0, "93C46 (x8)", 128, 7},
                                         TypeCase{"M93C56-x16", 0, "93C56 (x16)", 256, 8},
                                         TypeCase{"AT93C56", 8, "93C56 (x8)", 256, 9},
                                         TypeCase{"93C66-x8", 0, "93C66 (x8)", 512, 9},
                                         TypeCase{"93LC66C", 16, "93C66 (x16)", 512, 8},
                                         TypeCase{"93C76", 16, "93C76 (x16)", 1024, 10},
                                         TypeCase{"AT93C86", 8, "93C86 (x8)", 2048, 11},
                                         TypeCase{"93C86-X16", 16, "93C86 (x16)", 2048, 10}));

TEST(Microwire93Type, RefusesWhatItCannotKnowOrWhatContradicts)
{
    const auto message = [](const char *name, unsigned org) {
        try {
            Microwire93Type::byName(name, org);
        } catch (const std::invalid_argument &error) {
            return std::string(error.what());
        }
        return std::string("(no error)");
    };
    EXPECT_THAT(message("93C66", 0), HasSubstr("ORG pin"));
    EXPECT_THAT(message("93LC46B", 8), HasSubstr("x16, not x8"));
    EXPECT_THAT(message("93C46-x8", 16), HasSubstr("x8, not x16"));
    EXPECT_THAT(message("93C47", 8), HasSubstr("not a 93Cxx"));
    EXPECT_THAT(message("93C46X", 8), HasSubstr("not a 93Cxx"));
    EXPECT_THAT(message("24C02", 8), HasSubstr("not a 93Cxx"));
}

TEST(Microwire93Type, SaysWhichPartsTakeSoManyAddressBits)
{
    EXPECT_EQ(Microwire93Type::takingAddressBits(9), "93C56 (x8) or 93C66 (x8)");
    EXPECT_EQ(Microwire93Type::takingAddressBits(6), "93C46 (x16)");
    EXPECT_EQ(Microwire93Type::takingAddressBits(5), "");
    EXPECT_EQ(Microwire93Type::names().size(), 10u);
}
