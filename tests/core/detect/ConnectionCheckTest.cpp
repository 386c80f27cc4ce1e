#include "ConnectionCheck.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using Read = std::optional<Bytes>;

// A chip that identifies itself by id (expected) and a status byte, with 4 memory bytes.
struct Chip {
    std::vector<Read> id;
    std::vector<Read> status;
    Bytes memory;
    Bytes again;
};

ConnectionCheck::Report judge(const Chip &chip, const Bytes &expectedId = {0xEF, 0x40, 0x16})
{
    const std::vector<ConnectionCheck::Identity> identities = {{"ID", {}, expectedId}, {"Status", {}, {}}};
    ConnectionCheck::Reads reads;
    reads.identity = {chip.id, chip.status};
    reads.failures = {"no answer", "no answer"};
    reads.memory = chip.memory;
    reads.again = chip.again;
    reads.ranges = {{0, static_cast<uint32_t>(chip.memory.size())}};
    reads.chipSize = static_cast<uint32_t>(chip.memory.size());
    return ConnectionCheck::judge(identities, reads);
}

std::vector<Read> times(const Bytes &bytes, unsigned count = ConnectionCheck::kIdentityReads)
{
    return std::vector<Read>(count, bytes);
}

const Bytes kId = {0xEF, 0x40, 0x16};
const Bytes kData = {0x12, 0x34, 0x56, 0x78};

// Each pattern a bad connection leaves, and the cause the report gives for it.
TEST(ConnectionCheckTest, EachPatternIsNamedWithItsCause)
{
    struct Case {
        const char *name;
        Chip chip;
        const char *finding; // the start of the one finding; null: stable
    };
    std::vector<Read> changingId = times(kId, 4);
    changingId.push_back(Bytes{0xEF, 0x40, 0x36});
    const Case cases[] = {
        {"stable", {times(kId), times({0x00}), kData, kData}, nullptr},
        {"all FF", {times({0xFF, 0xFF, 0xFF}), times({0xFF}), Bytes(4, 0xFF), Bytes(4, 0xFF)}, "Every byte reads FF: no power"},
        {"all 00", {times({0, 0, 0}), times({0x00}), Bytes(4, 0), Bytes(4, 0)}, "Every byte reads 00: a data line shorted"},
        {"nothing answers", {times({}, 0), {}, kData, kData}, "Nothing answers"},
        {"changing ID", {changingId, times({0x00}), kData, kData}, "What identifies the chip changes between reads: a marginal contact"},
        {"single bits flip", {times(kId), times({0x00}), kData, {0x12, 0x35, 0x56, 0x78}}, "Single bits flip between reads"},
        {"whole bytes change", {times(kId), times({0x00}), kData, {0x12, 0xCB, 0x56, 0x78}}, "Data changes while being read, whole bytes at a time"},
        // EF 40 16 one bit late, the line high before it.
        {"shifted by one", {times({0xF7, 0xA0, 0x0B}), times({0x00}), kData, kData}, "The bits arrive shifted by one"},
    };
    for (const Case &c : cases) {
        Chip chip = c.chip;
        if (chip.id.empty()) {
            chip.id = std::vector<Read>(ConnectionCheck::kIdentityReads, std::nullopt);
            chip.status = chip.id;
        }
        const ConnectionCheck::Report report = judge(chip);
        if (!c.finding) {
            EXPECT_TRUE(report.stable()) << c.name << ": " << (report.findings.empty() ? "" : report.findings[0]);
            continue;
        }
        ASSERT_EQ(report.findings.size(), 1u) << c.name << ": " << (report.findings.empty() ? "" : report.findings[0]);
        EXPECT_EQ(report.findings[0].rfind(c.finding, 0), 0u) << c.name << ": " << report.findings[0];
    }
}

// What each read showed: a value the same in every read, each value of one that changes with
// how often it came, a failure, and the memory's differences.
TEST(ConnectionCheckTest, TheLinesSayWhatEachReadShowed)
{
    std::vector<Read> id = times(kId, 3);
    id.push_back(Bytes{0xEF, 0x40, 0x36});
    id.push_back(std::nullopt);
    const ConnectionCheck::Report report = judge({id, times({0x02}), kData, {0x12, 0x34, 0x56, 0x79}});
    ASSERT_EQ(report.lines.size(), 3u);
    EXPECT_EQ(report.lines[0], "ID: changes between reads: EF 40 16 (3 of 5); EF 40 36 (1 of 5); no answer (1 of 5)");
    EXPECT_EQ(report.lines[1], "Status: 02, the same in 5 reads");
    EXPECT_EQ(report.lines[2], "Memory: 4 bytes in 1 run across the chip, 1 bit in 1 byte differs: 0003 read 78, then 79 (bit 0)");
}

TEST(ConnectionCheckTest, TheSpreadRunsFromTheFirstBlockToTheLast)
{
    EXPECT_EQ(ConnectionCheck::spread(256), (std::vector<AddressRange>{{0, 256}}));
    EXPECT_EQ(ConnectionCheck::spread(0x10000), (std::vector<AddressRange>{{0, 0x10000}}));
    const std::vector<AddressRange> spread = ConnectionCheck::spread(4u << 20);
    ASSERT_EQ(spread.size(), ConnectionCheck::kSpreadBlocks);
    EXPECT_EQ(spread.front(), (AddressRange{0, ConnectionCheck::kSpreadBlock}));
    EXPECT_EQ(spread.back(), (AddressRange{(4u << 20) - ConnectionCheck::kSpreadBlock, ConnectionCheck::kSpreadBlock}));
    for (size_t i = 1; i < spread.size(); ++i)
        EXPECT_GE(spread[i].address, spread[i - 1].end());
}

} // namespace
