#include "ConversionError.h"
#include "myfunc.h"

#include <gtest/gtest.h>

namespace {

TEST(HexToByteTest, ConvertsOneOrTwoCharactersAndIgnoresTheRest)
{
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"", 0}, {"7", 7}, {"a", 10}, {"F", 15}, {"fF", 255}, {"00", 0},
        {"9f", 0x9F}, {"0A", 0x0A}, {"ABC", 0xAB}, {"12zz", 0x12},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HexToByte(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexToByteTest, NamesTheUpperCasedCharacterItCannotConvert)
{
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"G1", "'G' is not a valid integer value"},
        {"1g", "'G' is not a valid integer value"},
        {"z", "'Z' is not a valid integer value"},
        {"-1", "'-' is not a valid integer value"},
        {"1 ", "' ' is not a valid integer value"},
        {"\xC3\xA9" "1", "'\xC3\xA9' is not a valid integer value"}, // é stays é, not half of it
    };
    for (const auto &c : cases) {
        try {
            HexToByte(c.text);
            ADD_FAILURE() << '"' << c.text << "\" converted";
        } catch (const ConversionError &error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
