// The MPSSE stream against the opcodes and layouts of FTDI's AN_108 (its command tables),
// written out here from the note's tables, and the adapter names the user types.
#include "FailureText.h"
#include "FtdiAddress.h"
#include "FtdiMpsse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

struct Encoding {
    const char *what;
    std::function<void(FtdiMpsse &)> build;
    Bytes expected;
    std::size_t answers;
};

} // namespace

TEST(FtdiEncoding, EachCommandIsAsAn108TabulatesIt)
{
    const uint8_t data[] = {0x9F, 0x00};
    const std::vector<Encoding> table = {
        // 0x11: bytes out on -ve edge, MSB first; length 0 is one byte.
        {"bytes out", [&](FtdiMpsse &m) { m.bytesOut(data, 2); }, {0x11, 0x01, 0x00, 0x9F, 0x00}, 0},
        // 0x20: bytes in on +ve edge, MSB first; 0xFFFF is 65536 bytes.
        {"bytes in", [](FtdiMpsse &m) { m.bytesIn(65536); }, {0x20, 0xFF, 0xFF}, 65536},
        {"bytes in, split", [](FtdiMpsse &m) { m.bytesIn(65537); }, {0x20, 0xFF, 0xFF, 0x20, 0x00, 0x00}, 65537},
        // 0x13: bits out on -ve edge; length 0 is one bit.
        {"bits out", [](FtdiMpsse &m) { m.bitsOut(0x80, 1); }, {0x13, 0x00, 0x80}, 0},
        // 0x22: bits in on +ve edge.
        {"bits in", [](FtdiMpsse &m) { m.bitsIn(1); }, {0x22, 0x00}, 1},
        // 0x80: value, then direction (1 = output).
        {"low byte", [](FtdiMpsse &m) { m.lowBits(0x08, 0x0B); }, {0x80, 0x08, 0x0B}, 0},
        {"read low byte", [](FtdiMpsse &m) { m.readLowBits(); }, {0x81}, 1},
        // 0x85 loopback off; 0x86 divisor, low byte first; 0x87 send immediate.
        {"loopback off", [](FtdiMpsse &m) { m.loopbackOff(); }, {0x85}, 0},
        {"divisor", [](FtdiMpsse &m) { m.divisor(0x05DB); }, {0x86, 0xDB, 0x05}, 0},
        {"send immediate", [](FtdiMpsse &m) { m.sendImmediate(); }, {0x87}, 0},
        // The FT232H, FT2232H and FT4232H's own; 0x9E the FT232H's alone.
        {"divide by 5 off", [](FtdiMpsse &m) { m.divideBy5(false); }, {0x8A}, 0},
        {"divide by 5 on", [](FtdiMpsse &m) { m.divideBy5(true); }, {0x8B}, 0},
        {"3-phase on", [](FtdiMpsse &m) { m.threePhase(true); }, {0x8C}, 0},
        {"3-phase off", [](FtdiMpsse &m) { m.threePhase(false); }, {0x8D}, 0},
        {"idle bytes", [](FtdiMpsse &m) { m.idleBytes(3); }, {0x8F, 0x02, 0x00}, 0},
        {"adaptive off", [](FtdiMpsse &m) { m.adaptiveOff(); }, {0x97}, 0},
        {"drive zero", [](FtdiMpsse &m) { m.driveZeroOnly(0x07, 0x00); }, {0x9E, 0x07, 0x00}, 0},
    };
    for (const Encoding &row : table) {
        FtdiMpsse mpsse;
        row.build(mpsse);
        EXPECT_EQ(mpsse.bytes(), row.expected) << row.what;
        EXPECT_EQ(mpsse.answers(), row.answers) << row.what;
    }
}

TEST(FtdiEncoding, TheDivisorIsTheFastestAtOrBelowTheClockAsked)
{
    // AN_108, divide-by-5 off: 60 MHz / ((1 + d) * 2).
    const std::vector<std::pair<uint32_t, uint16_t>> table = {
        {30'000'000, 0}, {40'000'000, 0}, {29'999'999, 1}, {10'000'000, 2}, {1'000'000, 29}, {100'000, 299}, {1, 0xFFFF}};
    for (const auto &[hz, divisor] : table) {
        EXPECT_EQ(FtdiMpsse::divisorFor(hz), divisor) << hz;
        EXPECT_LE(FtdiMpsse::clockHz(FtdiMpsse::divisorFor(hz)), std::max<uint32_t>(hz, 458)) << hz;
    }
    EXPECT_EQ(FtdiMpsse::clockHz(0xFFFF), 457u);
}

TEST(FtdiEncoding, AdapterNamesGiveBoardAndChannelAndWrongOnesSayTheForms)
{
    struct Row {
        const char *text;
        const char *serial;
        const char *location;
        unsigned channel;
        unsigned chipSelect;
    };
    for (const Row &row : std::vector<Row>{{"ftdi", "", "", 0, 3},
                                           {"ftdi:B", "", "", 1, 3},
                                           {"ftdi:FT5KV1A3", "FT5KV1A3", "", 0, 3},
                                           {"ftdi:FT5KV1A3:D", "FT5KV1A3", "", 3, 3},
                                           {"ftdi:1-2.4", "", "1-2.4", 0, 3},
                                           {"ftdi:3-1:B", "", "3-1", 1, 3},
                                           {"ftdi:cs4", "", "", 0, 4},
                                           {"ftdi:FT5KV1A3:B:CS7", "FT5KV1A3", "", 1, 7}}) {
        const FtdiAddress address = FtdiAddress::parse(row.text);
        EXPECT_EQ(address.serial, row.serial) << row.text;
        EXPECT_EQ(address.location, row.location) << row.text;
        EXPECT_EQ(address.channel, row.channel) << row.text;
        EXPECT_EQ(address.chipSelect, row.chipSelect) << row.text;
    }
    EXPECT_EQ(FtdiAddress::parse("ftdi:1-2:B:Cs5").text(), "ftdi:1-2:B:cs5");
    EXPECT_THAT(failureText([] { FtdiAddress::parse("ftdi:B:cs2"); }), HasSubstr("ADBUS2: ADBUS0 to 2 carry SCK"));
    for (const char *wrong : {"ftdx", "ftdi:", "ftdi:A:B", "ftdi:1-2:E", "ftdi:X:Y:Z:A"}) {
        try {
            FtdiAddress::parse(wrong);
            ADD_FAILURE() << wrong;
        } catch (const std::invalid_argument &error) {
            EXPECT_NE(std::string(error.what()).find("ftdi:SERIAL"), std::string::npos) << wrong;
        }
    }
}
