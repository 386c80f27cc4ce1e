#include "BackupStore.h"
#include "ChipAccess.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "OperationObserver.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>

namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;
using Action = ChangeStep::Action;

constexpr uint32_t kSize = 0x40000;
constexpr uint32_t kPage = 256;
constexpr uint32_t kSector = 0x1000;

struct Pulled : std::runtime_error {
    Pulled() : std::runtime_error("the cable was pulled") {}
};

// A NOR flash at the weakest its datasheets allow: a program only clears bits (new = old AND
// data) and wraps inside its page, an erase sets one aligned block to FF. A failure can strike
// any step half way: a program or erase cut off with half of its bytes done.
class NorFlash : public ChipAccess {
public:
    explicit NorFlash(Bytes contents) : memory(std::move(contents)) {}

    uint32_t size() const override { return kSize; }
    uint32_t readRun(uint32_t address) const override { return std::min(kSector, kSize - address); }
    uint32_t writeRun(uint32_t address) const override { return kPage - address % kPage; }
    void read(uint32_t address, uint8_t *data, uint32_t count) override
    {
        std::copy_n(memory.begin() + address, count, data);
    }
    void write(uint32_t address, const uint8_t *data, uint32_t count) override
    {
        const uint32_t done = step({Action::Program, address, count}, count);
        const uint32_t page = address - address % kPage;
        for (uint32_t i = 0; i < done && !locked; ++i)
            memory[page + (address + i) % kPage] &= data[i];
        cutOff();
    }
    MemoryGeometry geometry() const override { return geometry_; }
    void erase(uint32_t address, uint32_t size) override
    {
        const auto &types = geometry_.eraseTypes;
        const bool known =
            std::any_of(types.begin(), types.end(), [&](const EraseType &type) { return type.size == size; });
        if (!known || address % size != 0)
            throw std::logic_error("no such erase block");
        blank(address, step({Action::Erase, address, size}, size));
    }
    void eraseChip() override { blank(0, step({Action::EraseChip, 0, kSize}, kSize)); }

    // The W25Q32JV's longest times; its chip erase scaled to this size.
    MemoryGeometry geometry_ = [] {
        MemoryGeometry geometry;
        geometry.size = kSize;
        geometry.pageSize = kPage;
        geometry.pageTime = milliseconds(3);
        geometry.eraseTypes = {
            {kSector, milliseconds(400)}, {0x8000, milliseconds(1600)}, {0x10000, milliseconds(2000)}};
        geometry.chipEraseTime = milliseconds(3200);
        return geometry;
    }();
    Bytes memory;
    std::vector<ChangeStep> done;
    int failAt = -1; // the step, counted from 0, that the failure strikes
    bool locked = false; // protected: every program and erase ignored

private:
    // How many bytes the step gets done; throws after them when the failure strikes it.
    uint32_t step(const ChangeStep &change, uint32_t count)
    {
        done.push_back(change);
        return static_cast<int>(done.size()) - 1 == failAt ? count / 2 : count;
    }
    void blank(uint32_t address, uint32_t count)
    {
        if (!locked)
            std::fill_n(memory.begin() + address, count, 0xFF);
        cutOff();
    }
    void cutOff() const
    {
        if (static_cast<int>(done.size()) - 1 == failAt)
            throw Pulled();
    }
};

class Observer : public ChipChange::Observer, public OperationObserver {
public:
    std::vector<std::string> labels;
    std::string stopMessage;

    OperationObserver &beginPass(ChipChange::Pass, const std::string &label, uint32_t) override
    {
        labels.push_back(label);
        return *this;
    }
    void endPass(ChipChange::Pass) override {}
    void backupSaved(const std::string &, const Bytes &) override {}
    void stopped(const std::string &message) override { stopMessage = message; }
    void waiting() override {}
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

Bytes randomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (uint8_t &byte : bytes)
        byte = static_cast<uint8_t>((generator() | 0x01) & 0x7F); // a 1 to clear, a 0 to raise
    return bytes;
}

// A change of the flash with its backups in a temporary folder.
class FlashChange : public ::testing::Test {
protected:
    ChipChange::Outcome run(ChipChange::Kind kind, ChipChange::Method method, const Bytes &image = {},
                            uint8_t value = 0xFF)
    {
        ChipChange::Request request;
        request.kind = kind;
        request.image = image;
        request.value = value;
        request.method = method;
        request.backups = &backups_;
        ChipSite site{flash, flash, "test flash", {{folder_.file("flash.lock"), "the test flash"}}, {}, {}};
        return ChipChange(site, observer).run(request);
    }
    ChipChange::Outcome write(const Bytes &image)
    {
        return run(ChipChange::Kind::Write, ChipChange::Method::ChangedPages, image);
    }
    std::string backupPath() const { return backups_.list().at(0).path; }
    Bytes backup() const
    {
        std::ifstream in(backupPath(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<ChangeStep> erases() const
    {
        std::vector<ChangeStep> steps;
        std::copy_if(flash.done.begin(), flash.done.end(), std::back_inserter(steps),
                     [](const ChangeStep &step) { return step.erases(); });
        return steps;
    }
    void expectStop(const std::string &pattern)
    {
        const std::string withBackup = std::regex_replace(pattern, std::regex("BACKUP"), backupPath());
        EXPECT_TRUE(std::regex_match(observer.stopMessage, std::regex(withBackup))) << observer.stopMessage;
        EXPECT_EQ(backup(), before);
    }

    const Bytes before = randomBytes(kSize, 1);
    NorFlash flash{before};
    Observer observer;

private:
    TempFolder folder_;
    BackupStore backups_{folder_.file("backups")};
};

// One raised bit costs its sector's erase and the sector's pages; a cleared bit one program.
TEST_F(FlashChange, OnlyTheBlocksThatDifferAreTouched)
{
    Bytes image = before;
    image[0x3456] |= 0x80;
    image[0x28123] &= 0xFE;
    const ChipChange::Outcome outcome = write(image);

    std::vector<ChangeStep> expected = {{Action::Erase, 0x3000, kSector}};
    for (uint32_t page = 0x3000; page < 0x4000; page += kPage)
        expected.push_back({Action::Program, page, kPage});
    expected.push_back({Action::Program, 0x28100, kPage});
    EXPECT_TRUE(flash.done == expected);
    EXPECT_EQ(flash.memory, image);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(outcome.readBack, image);
    EXPECT_EQ(outcome.pagesSummary("the image"),
              "Erased 1 block (4096 bytes) and wrote 17 of 1024 pages (the rest already held the image); verified "
              "262144 bytes");
    EXPECT_EQ(observer.labels, (std::vector<std::string>{"Backing up", "Reading again", "Writing", "Reading back"}));
}

// A summary says what was erased beside what was programmed, and why each page not written
// needed nothing: it once read "Wrote 0 of 1024 pages (every page already held FF)" after
// erasing a chip full of data.
TEST_F(FlashChange, TheSummarySaysWhatWasErased)
{
    const ChipChange::Outcome erased = run(ChipChange::Kind::Erase, ChipChange::Method::ChangedPages);
    EXPECT_EQ(erased.pagesSummary("FF"), "Erased the whole chip (262144 bytes) and wrote 0 of 1024 pages (the "
                                         "erase left every page FF); verified 262144 bytes");
    EXPECT_TRUE(flash.done == (std::vector<ChangeStep>{{Action::EraseChip, 0, kSize}}));

    flash.memory = before;
    flash.done.clear();
    Bytes image = randomBytes(64u << 10, 2);
    image[0x100] = 0xFF;
    std::fill(image.begin() + 0x200, image.begin() + 0x300, 0xFF); // page 2: FF in the image
    const ChipChange::Outcome written = write(image);
    EXPECT_EQ(written.pagesSummary("the image"), "Erased the whole chip (262144 bytes) and wrote 255 of 1024 pages "
                                                 "(the erase left 769 pages FF); verified 262144 bytes");

    // One sector: its first page raises bits, the rest of it is FF in the image.
    image = flash.memory;
    std::fill(image.begin() + 0x5000, image.begin() + 0x6000, 0xFF);
    image[0x5010] = 0x12;
    flash.memory[0x5010] = 0x02;
    flash.done.clear();
    EXPECT_EQ(write(image).pagesSummary("the image"),
              "Erased 1 block (4096 bytes) and wrote 1 of 1024 pages (the erase left 15 pages FF; the other 1008 "
              "already held the image); verified 262144 bytes");
    EXPECT_TRUE(flash.done == (std::vector<ChangeStep>{{Action::Erase, 0x5000, kSector}, {Action::Program, 0x5000, kPage}}));

    // Only 1 to 0 changes: nothing erased, and the summary says nothing of erasing.
    flash.done.clear();
    image[0x5010] = 0x10;
    EXPECT_EQ(write(image).pagesSummary("the image"),
              "Wrote 1 of 1024 pages (the rest already held the image); verified 262144 bytes");
}

// Only clearing bits: every page programmed, nothing erased.
TEST_F(FlashChange, FillingZeroesNeedsNoErase)
{
    const ChipChange::Outcome outcome = run(ChipChange::Kind::Fill, ChipChange::Method::ChangedPages, {}, 0x00);
    EXPECT_TRUE(erases().empty());
    EXPECT_EQ(flash.done.size(), 1024u);
    EXPECT_EQ(flash.memory, Bytes(kSize, 0x00));
    EXPECT_TRUE(outcome.verify.ok());
}

// Erase and fill FF go by erase commands: the blocks that hold data, or the chip when that is
// shorter; byte mode, which does not look at what the chip holds, the same way.
TEST_F(FlashChange, EraseUsesEraseCommands)
{
    std::fill(flash.memory.begin() + 0x5000, flash.memory.end(), 0xFF);
    flash.memory[0x3FFFF] = 0x00;
    EXPECT_TRUE(run(ChipChange::Kind::Erase, ChipChange::Method::ChangedPages).verify.ok());
    EXPECT_TRUE(flash.done == (std::vector<ChangeStep>{{Action::Erase, 0, 0x8000}, {Action::Erase, 0x3F000, kSector}}));
    EXPECT_EQ(flash.memory, Bytes(kSize, 0xFF));
    EXPECT_EQ(observer.labels, (std::vector<std::string>{"Backing up", "Reading again", "Erasing", "Reading back"}));

    for (ChipChange::Kind kind : {ChipChange::Kind::Erase, ChipChange::Kind::Fill}) {
        flash.memory = before;
        flash.done.clear();
        observer.labels.clear();
        EXPECT_TRUE(run(kind, ChipChange::Method::ByteMode).verify.ok());
        // Filling FF is the erase alone: a program of FF would change nothing.
        EXPECT_TRUE(flash.done == (std::vector<ChangeStep>{{Action::EraseChip, 0, kSize}}));
        EXPECT_EQ(observer.labels, (std::vector<std::string>{"Backing up", "Reading again", "Erasing", "Reading back"}));
    }
}

// The cable pulled after a sector's erase, at the first program of it: the report names the
// part erased and not yet written, which holds FF, and the backup that holds what it held.
TEST_F(FlashChange, AStopAfterAnEraseNamesWhatWasErased)
{
    Bytes image = before;
    image[0x3456] |= 0x80;
    image[0x5000] |= 0x80;
    flash.failAt = 1;
    EXPECT_THROW(write(image), Pulled);
    expectStop("Writing stopped at 03000: the chip was left partly changed \\(00000 to 030FF may hold the new "
               "image, 03100 to 03FFF erased and not yet written \\(they hold FF, not their old contents\\), "
               "04000 to 3FFFF what it held before \\(31 pages of it still to be written\\)\\); what it held "
               "before is in 'BACKUP'");
    EXPECT_TRUE(std::all_of(&flash.memory[0x3100], &flash.memory[0x4000], [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(flash.memory.begin() + 0x4000, flash.memory.end(), before.begin() + 0x4000));
}

// Pulled during the erase itself: part of the block may be FF already.
TEST_F(FlashChange, AStopDuringAnEraseNamesTheBlock)
{
    Bytes image = before;
    image[0x3456] |= 0x80;
    flash.failAt = 0;
    EXPECT_THROW(write(image), Pulled);
    expectStop("Writing stopped at 03000: the chip was left partly changed \\(00000 to 02FFF may hold the new "
               "image, 03000 to 03FFF being erased \\(some bytes may hold FF, not their old contents\\), 04000 to "
               "3FFFF what it held before \\(16 pages of it still to be written\\)\\); what it held before is in "
               "'BACKUP'");
}

// After a chip erase everything not yet programmed holds FF.
TEST_F(FlashChange, AStopAfterAChipEraseSaysTheRestIsErased)
{
    const Bytes image = randomBytes(kSize, 2);
    flash.failAt = 3;
    EXPECT_THROW(write(image), Pulled);
    EXPECT_EQ(erases(), (std::vector<ChangeStep>{{Action::EraseChip, 0, kSize}}));
    expectStop("Writing stopped at 00200: the chip was left partly changed \\(00000 to 002FF may hold the new "
               "image, 00300 to 3FFFF erased and not yet written \\(they hold FF, not their old contents\\) \\(1021 "
               "pages of it still to be written\\)\\); what it held before is in 'BACKUP'");
    EXPECT_TRUE(std::all_of(&flash.memory[0x300], &flash.memory[0] + kSize, [](uint8_t b) { return b == 0xFF; }));
}

// A protected flash takes nothing: the read-back shows it kept what it held.
TEST_F(FlashChange, TheReadBackShowsAFlashThatTookNothing)
{
    flash.locked = true;
    Bytes image = before;
    image[0x10] |= 0x80;
    const ChipChange::Outcome outcome = write(image);
    EXPECT_FALSE(outcome.verify.ok());
    EXPECT_TRUE(outcome.keptOldContents());
    EXPECT_EQ(outcome.readBack, before);
}

} // namespace
