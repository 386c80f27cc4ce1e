#include "BackupStore.h"
#include "ChangePlanner.h"
#include "ChipAccess.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "OperationObserver.h"
#include "ReadComparison.h"
#include "TempFolder.h"
#include "UnstableReadError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<uint8_t>;
using Ranges = std::vector<AddressRange>;
using std::chrono::milliseconds;

constexpr uint32_t kSize = 0x10000;
constexpr uint32_t kSector = 0x1000;

// A flash whose reads are logged as ranges; a bad contact flips bits of one address on one of
// its reads (counted from 1), the same way every run.
class LoggedFlash : public ChipAccess {
public:
    explicit LoggedFlash(Bytes contents) : memory(std::move(contents)) {}

    uint32_t size() const override { return kSize; }
    uint32_t readRun(uint32_t address) const override { return std::min(0x800u, kSize - address); }
    uint32_t writeRun(uint32_t address) const override { return 256 - address % 256; }
    void read(uint32_t address, uint8_t *data, uint32_t count) override
    {
        if (!reads.empty() && reads.back().end() == address)
            reads.back().size += count;
        else
            reads.push_back({address, count});
        std::copy_n(memory.begin() + address, count, data);
        if (flipAddress >= address && flipAddress < address + count && ++readsOfFlip == flipOnRead)
            data[flipAddress - address] ^= flipMask;
    }
    void write(uint32_t address, const uint8_t *data, uint32_t count) override
    {
        changes += count;
        for (uint32_t i = 0; i < count; ++i)
            memory[address + i] &= data[i];
    }
    MemoryGeometry geometry() const override
    {
        MemoryGeometry geometry;
        geometry.size = kSize;
        geometry.pageSize = 256;
        geometry.pageTime = milliseconds(3);
        geometry.eraseTypes = {{kSector, milliseconds(400)}, {0x10000, milliseconds(2000)}};
        geometry.chipEraseTime = milliseconds(2000);
        return geometry;
    }
    void erase(uint32_t address, uint32_t size) override
    {
        changes += size;
        std::fill_n(memory.begin() + address, size, 0xFF);
    }
    void eraseChip() override { erase(0, kSize); }

    Bytes memory;
    Ranges reads;
    uint32_t changes = 0;
    uint32_t flipAddress = ~0u;
    uint8_t flipMask = 0;
    int flipOnRead = 0;
    int readsOfFlip = 0;
};

class Passes : public ChipChange::Observer, public OperationObserver {
public:
    std::vector<std::pair<std::string, uint32_t>> passes;
    std::vector<uint32_t> confirmAddresses;
    bool confirming = false;
    bool saved = false;

    OperationObserver &beginPass(ChipChange::Pass pass, const std::string &label, uint32_t total) override
    {
        confirming = pass == ChipChange::Pass::Confirm;
        passes.emplace_back(label, total);
        return *this;
    }
    void endPass(ChipChange::Pass) override { confirming = false; }
    void backupSaved(const std::string &, const Bytes &) override { saved = true; }
    void stopped(const std::string &) override { ADD_FAILURE() << "a refusal before the change is no stop"; }
    void waiting() override {}
    void pumpEvents() override {}
    void showProgress(int, uint32_t address) override
    {
        if (confirming)
            confirmAddresses.push_back(address);
    }
    void showData(uint8_t) override {}
};

Bytes pattern()
{
    Bytes bytes(kSize);
    for (uint32_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

class ReadConfirmation : public ::testing::Test {
protected:
    ChipChange::Outcome run(ChipChange::Kind kind, ChipChange::Method method, const Bytes &image = {},
                            bool backup = true)
    {
        ChipChange::Request request;
        request.kind = kind;
        request.image = image;
        request.method = method;
        request.backups = backup ? &backups : nullptr;
        ChipSite site{flash, flash, "test flash", {{folder.file("flash.lock"), "the test flash"}}, {}, {}};
        return ChipChange(site, passes).run(request);
    }
    // The message of the refusal a write of image meets, with the flip set up: one bit of one
    // address on one read.
    std::string refusal(const Bytes &image, uint32_t address, uint8_t bits, int onRead)
    {
        flash.flipAddress = address;
        flash.flipMask = bits;
        flash.flipOnRead = onRead;
        try {
            run(ChipChange::Kind::Write, ChipChange::Method::ChangedPages, image);
        } catch (const UnstableReadError &error) {
            return error.what();
        }
        ADD_FAILURE() << "changed over reads that disagree";
        return {};
    }
    Ranges readsBetweenBackupAndReadBack() const { return Ranges(flash.reads.begin() + 1, flash.reads.end() - 1); }

    TempFolder folder;
    BackupStore backups{folder.file("backups")};
    const Bytes before = pattern();
    LoggedFlash flash{before};
    Passes passes;
};

// A one-byte change costs one more read of its erase block, not of the chip; the progress of
// that read goes over the block's addresses.
TEST_F(ReadConfirmation, AOneByteChangeReadsItsBlockAgain)
{
    Bytes image = before;
    image[0x3456] = 0xFF; // a bit to raise: its block is erased
    EXPECT_TRUE(run(ChipChange::Kind::Write, ChipChange::Method::ChangedPages, image).verify.ok());
    EXPECT_EQ(readsBetweenBackupAndReadBack(), (Ranges{{0x3000, kSector}}));
    EXPECT_EQ(passes.passes.at(1), std::make_pair(std::string("Reading again"), kSector));
    EXPECT_EQ(passes.confirmAddresses.front(), 0x3000u);
    EXPECT_EQ(passes.confirmAddresses.back(), 0x3FFFu);
    EXPECT_TRUE(passes.saved);
}

// What is read again is what the plan touches: nothing when the chip holds the target already,
// the whole chip when byte mode erases it first; without a backup, nothing.
TEST_F(ReadConfirmation, WhatIsReadAgainIsWhatThePlanTouches)
{
    EXPECT_TRUE(run(ChipChange::Kind::Write, ChipChange::Method::ChangedPages, before).verify.ok());
    EXPECT_EQ(readsBetweenBackupAndReadBack(), Ranges{});

    flash.reads.clear();
    EXPECT_TRUE(run(ChipChange::Kind::Write, ChipChange::Method::ByteMode, before).verify.ok());
    EXPECT_EQ(readsBetweenBackupAndReadBack(), (Ranges{{0, kSize}}));

    for (ChipChange::Method method : {ChipChange::Method::ChangedPages, ChipChange::Method::ByteMode}) {
        flash.reads.clear();
        EXPECT_TRUE(run(ChipChange::Kind::Fill, method, {}, false).verify.ok());
        const size_t compare = method == ChipChange::Method::ChangedPages ? 1 : 0;
        EXPECT_EQ(flash.reads.size(), compare + 1) << "a read to compare, and the read-back";
    }
}

// The second read of a touched block disagrees with the backup's: the change stops before its
// first erase, names the address and the bit, and keeps no backup of what may be misread.
TEST_F(ReadConfirmation, ReadsThatDisagreeStopTheChangeBeforeItsFirstByte)
{
    Bytes image = before;
    image[0x3456] ^= 0x40;
    EXPECT_EQ(refusal(image, 0x3456, 0x08, 2),
              "The connection to the test flash is unstable: two reads of what this change would erase or "
              "overwrite disagree (1 bit in 1 byte differs: 3456 read 5D, then 55 (bit 3)). Nothing was "
              "changed and no backup was kept; "
                  + std::string(ReadComparison::whatToCheck()) + ", then try again");
    EXPECT_EQ(flash.changes, 0u);
    EXPECT_EQ(flash.memory, before);
    EXPECT_FALSE(passes.saved);
    EXPECT_TRUE(backups.list().empty());
}

// A bit misread by the backup's read looks like a byte to change: its block is planned, read
// again, and the second read gives the misread away.
TEST_F(ReadConfirmation, AMisreadInTheBackupIsCaughtWhereItWouldBeWritten)
{
    Bytes image = before;
    image[0x3456] = 0xFF;
    const std::string message = refusal(image, 0x8001, 0x01, 1);
    EXPECT_NE(message.find("(1 bit in 1 byte differs: 8001 read 0B, then 0A (bit 0))"), std::string::npos) << message;
    EXPECT_EQ(flash.memory, before);
}

TEST(ReadComparisonText, NamesTheBytesAndBitsThatDiffer)
{
    struct Case {
        uint32_t chipSize;
        std::vector<std::pair<uint32_t, uint8_t>> flips; // address, bits
        const char *text;
    };
    const Case cases[] = {
        {256, {{0x12, 0x80}}, "1 bit in 1 byte differs: 0012 read 00, then 80 (bit 7)"},
        {0x40000, {{0x12, 0x85}}, "3 bits in 1 byte differ: 00012 read 00, then 85 (bits 0, 2 and 7)"},
        {0x400000, {{1, 0x03}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},
         "7 bits in 6 bytes differ: 000001 read 00, then 03 (bits 0 and 1); 000002 read 00, then 01 (bit 0); "
         "000003 read 00, then 01 (bit 0); 000004 read 00, then 01 (bit 0); and 2 more bytes"},
        {32u << 20, {{0x1000000, 0x40}}, "1 bit in 1 byte differs: 01000000 read 00, then 40 (bit 6)"},
    };
    for (const Case &c : cases) {
        const Bytes first(c.chipSize, 0x00);
        Bytes again = first;
        for (const auto &[address, bits] : c.flips)
            again[address] ^= bits;
        const ReadComparison comparison = ReadComparison::compare(first, again, {{0, c.chipSize}});
        EXPECT_FALSE(comparison.same());
        EXPECT_EQ(comparison.text(c.chipSize), c.text);
    }
    // The second read of some ranges only, one after the other.
    const Bytes chip = pattern();
    Bytes again(0x200);
    std::copy_n(chip.begin() + 0x100, 0x100, again.begin());
    std::copy_n(chip.begin() + 0x800, 0x100, again.begin() + 0x100);
    EXPECT_TRUE(ReadComparison::compare(chip, again, {{0x100, 0x100}, {0x800, 0x100}}).same());
    again[0x100] ^= 0x10;
    const ReadComparison comparison = ReadComparison::compare(chip, again, {{0x100, 0x100}, {0x800, 0x100}});
    EXPECT_EQ(comparison.shown().at(0).address, 0x800u);
}

TEST(ChangePlannerTouched, MergesTheStepsIntoRanges)
{
    using Action = ChangeStep::Action;
    EXPECT_EQ(ChangePlanner::touched({{Action::Erase, 0x1000, 0x1000},
                                      {Action::Program, 0x1000, 256},
                                      {Action::Program, 0x1F00, 256},
                                      {Action::Program, 0x3000, 256},
                                      {Action::Program, 0x3100, 256}}),
              (Ranges{{0x1000, 0x1000}, {0x3000, 0x200}}));
    EXPECT_EQ(ChangePlanner::touched({}), Ranges{});
}

} // namespace
