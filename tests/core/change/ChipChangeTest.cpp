#include "BackupStore.h"
#include "ChipChange.h"
#include "ChipLock.h"
#include "ChipSite.h"
#include "EepromChipAccess.h"
#include "ImageFit.h"
#include "IoError.h"
#include "OperationObserver.h"
#include "RandomBytes.h"
#include "SimByteBus.h"
#include "SimI2cMaster.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

namespace {

struct Stop {};

// Counts what each pass sends and can stop the change (as Ctrl-C or a bus error would) when a
// pass has reached a given number of runs.
class StoppingObserver : public ChipChange::Observer, public OperationObserver {
public:
    ChipChange::Pass stopPass = ChipChange::Pass::Backup;
    int stopAfterRuns = -1; // -1: never; 0: before the pass's first run
    std::vector<std::string> labels;
    std::string stopMessage;
    int waits = 0;

    OperationObserver &beginPass(ChipChange::Pass pass, const std::string &label, uint32_t) override
    {
        labels.push_back(label);
        current_ = pass;
        runs_ = 0;
        return *this;
    }
    void endPass(ChipChange::Pass) override {}
    void backupSaved(const std::string &, const std::vector<uint8_t> &) override {}
    void stopped(const std::string &message) override { stopMessage = message; }
    void waiting() override { ++waits; }

    void pumpEvents() override
    {
        if (current_ == stopPass && runs_ == stopAfterRuns)
            throw Stop();
        ++runs_;
    }
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}

private:
    ChipChange::Pass current_ = ChipChange::Pass::Backup;
    int runs_ = 0;
};

// A chip of one type on the message-level simulator, reached byte by byte and page by page,
// with its lock and backups in a temporary folder.
class Bench {
public:
    explicit Bench(const char *typeName, const std::vector<uint8_t> &contents = {})
        : type_(EepromTypes::byName(typeName)), bus_(std::make_shared<SimByteBus>()),
          chip_(*bus_->insertChip(SimChip::create(typeName))),
          bytes_(std::make_shared<SimI2cMaster>(bus_), type_, EepromChipAccess::Mode::Bytes),
          pages_(std::make_shared<SimI2cMaster>(bus_), type_, EepromChipAccess::Mode::Fast),
          backups_(folder_.file("backups"))
    {
        for (size_t i = 0; i < contents.size(); ++i)
            chip_.setByte(i, contents[i]);
    }

    ChipSite site(ChipChange::Method method)
    {
        ChipAccess &chip = method == ChipChange::Method::ByteMode ? static_cast<ChipAccess &>(bytes_) : pages_;
        return ChipSite{chip, pages_, type_.name, {{lockFile(), "the test chip"}}, {}, {}};
    }
    ChipChange::Outcome run(ChipChange::Request request, StoppingObserver &observer)
    {
        ChipSite chipSite = site(request.method);
        return ChipChange(chipSite, observer).run(request);
    }
    std::string lockFile() const { return folder_.file("chip.lock"); }

    SimChip &chip() { return chip_; }
    // A short write cycle: byte mode on the large chips stays quick, and the polls still run.
    void quicken() { chip_.setWriteCycle(std::chrono::microseconds(20)); }
    BackupStore &backups() { return backups_; }
    uint32_t size() const { return type_.size; }

private:
    TempFolder folder_;
    const EepromType &type_;
    std::shared_ptr<SimByteBus> bus_;
    SimChip &chip_;
    EepromChipAccess bytes_;
    EepromChipAccess pages_;
    BackupStore backups_;
};

ChipChange::Request writeOf(std::vector<uint8_t> image, ChipChange::Method method)
{
    ChipChange::Request request;
    request.kind = ChipChange::Kind::Write;
    request.image = std::move(image);
    request.method = method;
    return request;
}

ChipChange::Request fillOf(ChipChange::Kind kind, uint8_t value, ChipChange::Method method)
{
    ChipChange::Request request;
    request.kind = kind;
    request.value = value;
    request.method = method;
    return request;
}

// For every size, on random chips, the page methods end where erase-then-write ends.
class EveryTypeTest : public ::testing::TestWithParam<const char *> {};

TEST_P(EveryTypeTest, PageWritesEndWhereByteModeEnds)
{
    const uint32_t size = EepromTypes::byName(GetParam()).size;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const std::vector<uint8_t> contents = randomBytes(size, seed);
        std::vector<uint8_t> image = randomBytes(1 + seed * 977 % size, seed + 10);
        // Some pages already hold the image, some of the rest are already blank.
        std::copy_n(contents.begin(), image.size() / 3, image.begin());
        const std::vector<ChipChange::Request> requests = {
            writeOf(image, ChipChange::Method::ByteMode),
            fillOf(ChipChange::Kind::Erase, 0xFF, ChipChange::Method::ByteMode),
            fillOf(ChipChange::Kind::Fill, 0x00, ChipChange::Method::ByteMode),
        };
        for (ChipChange::Request request : requests) {
            Bench byteMode(GetParam(), contents);
            byteMode.quicken();
            StoppingObserver observer;
            ASSERT_TRUE(byteMode.run(request, observer).verify.ok());
            for (ChipChange::Method method : {ChipChange::Method::ChangedPages, ChipChange::Method::AllPages}) {
                Bench pages(GetParam(), contents);
                pages.quicken();
                request.method = method;
                const ChipChange::Outcome outcome = pages.run(request, observer);
                EXPECT_TRUE(outcome.verify.ok());
                EXPECT_EQ(pages.chip().memory(), byteMode.chip().memory()) << GetParam() << " seed " << seed;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryTypeTest,
                         ::testing::Values("24C01", "24C02", "24C04", "24C08", "24C16", "24C32", "24C64", "24C128",
                                           "24C256", "24C512", "24CM01", "SDA3526", "SDA3586"));

// Only what differs costs a write cycle: nothing for an equal image, one page for one byte,
// and past a short image only the pages that were not blank.
TEST(ChipChangeTest, OnlyThePagesThatDifferAreWritten)
{
    const std::vector<uint8_t> contents = randomBytes(32768, 7);
    {
        Bench bench("24C256", contents);
        StoppingObserver observer;
        const ChipChange::Outcome outcome = bench.run(writeOf(contents, ChipChange::Method::ChangedPages), observer);
        EXPECT_EQ(bench.chip().writeCycles(), 0u);
        EXPECT_EQ(outcome.pagesSummary("the image"),
                  "Wrote 0 of 512 pages (every page already held the image); verified 32768 bytes");
        EXPECT_EQ(observer.labels, (std::vector<std::string>{"Reading", "Writing", "Reading back"}));
    }
    {
        Bench bench("24C256", contents);
        std::vector<uint8_t> image = contents;
        image[20000] ^= 0x01;
        StoppingObserver observer;
        const ChipChange::Outcome outcome = bench.run(writeOf(image, ChipChange::Method::ChangedPages), observer);
        EXPECT_EQ(bench.chip().writeCycles(), 1u);
        EXPECT_EQ(bench.chip().memory(), image);
        EXPECT_EQ(outcome.pagesSummary("the image"),
                  "Wrote 1 of 512 pages (the rest already held the image); verified 32768 bytes");
    }
    {
        // 100 pages of image on a chip whose other pages are blank but for pages 200 and 300.
        std::vector<uint8_t> blank(32768, 0xFF);
        blank[200 * 64 + 5] = 0x00;
        blank[300 * 64] = 0x12;
        Bench bench("24C256", blank);
        StoppingObserver observer;
        const std::vector<uint8_t> image = randomBytes(100 * 64, 3);
        bench.run(writeOf(image, ChipChange::Method::ChangedPages), observer);
        EXPECT_EQ(bench.chip().writeCycles(), 102u);
        std::vector<uint8_t> expected(32768, 0xFF);
        std::copy(image.begin(), image.end(), expected.begin());
        EXPECT_EQ(bench.chip().memory(), expected);
    }
    {
        Bench bench("24C256", contents);
        StoppingObserver observer;
        bench.run(writeOf(contents, ChipChange::Method::AllPages), observer);
        EXPECT_EQ(bench.chip().writeCycles(), 512u);
        EXPECT_EQ(observer.labels, (std::vector<std::string>{"Writing", "Reading back"}));
    }
}

// Where a change stops, the message says what the chip holds, and the chip holds that.
struct StopCase {
    const char *name;
    ChipChange::Method method;
    ChipChange::Kind kind;
    ChipChange::Pass pass;
    int runs;
    const char *message; // a regular expression; BACKUP stands for the backup's path
    uint32_t changedEnd; // past it the chip holds restValue or (when unset) what it held
    int restValue;       // -1: what it held before
};

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, TheMessageSaysWhatTheChipHolds)
{
    const StopCase &stop = GetParam();
    const std::vector<uint8_t> before = randomBytes(2048, 5);
    const std::vector<uint8_t> image = randomBytes(2048, 6);
    Bench bench("24C16", before);
    ChipChange::Request request = stop.kind == ChipChange::Kind::Write ? writeOf(image, stop.method)
                                                                      : fillOf(stop.kind, 0x00, stop.method);
    request.backups = &bench.backups();
    StoppingObserver observer;
    observer.stopPass = stop.pass;
    observer.stopAfterRuns = stop.runs;

    EXPECT_THROW(bench.run(request, observer), Stop);

    const std::vector<BackupEntry> backups = bench.backups().list();
    const std::string backup = backups.empty() ? "" : backups.front().path;
    const std::string pattern = std::regex_replace(stop.message, std::regex("BACKUP"), backup);
    EXPECT_TRUE(std::regex_match(observer.stopMessage, std::regex(pattern))) << observer.stopMessage;
    const std::vector<uint8_t> &now = bench.chip().memory();
    for (uint32_t address = stop.changedEnd; address < 2048; ++address) {
        const int expected = stop.restValue >= 0 ? stop.restValue : before[address];
        ASSERT_EQ(now[address], expected) << "at " << address << ": " << observer.stopMessage;
    }
}

using M = ChipChange::Method;
using K = ChipChange::Kind;
using P = ChipChange::Pass;
INSTANTIATE_TEST_SUITE_P(
    EveryPoint, StopTest,
    ::testing::Values(
        StopCase{"DuringTheBackup", M::ByteMode, K::Write, P::Backup, 3,
                 "Backing up stopped at 0200: no backup was made, and the chip was not touched", 0, -1},
        StopCase{"DuringTheErase", M::ByteMode, K::Write, P::Erase, 100,
                 "Erasing stopped at 0063: the chip was left partly changed \\(0000 to 0063 may hold FF \\(erased\\), "
                 "0064 to 07FF what it held before\\); what it held before is in 'BACKUP'",
                 0x64, -1},
        StopCase{"BetweenEraseAndWrite", M::ByteMode, K::Write, P::Write, 0,
                 "Writing stopped before its first byte: the chip holds FF in every cell \\(erased\\); what it held "
                 "before is in 'BACKUP'",
                 0, 0xFF},
        StopCase{"DuringTheWrite", M::ByteMode, K::Write, P::Write, 0x20,
                 "Writing stopped at 001F: the chip was left partly changed \\(0000 to 001F may hold the new image, "
                 "0020 to 07FF FF \\(erased\\)\\); what it held before is in 'BACKUP'",
                 0x20, 0xFF},
        StopCase{"DuringTheFillAfterTheErase", M::ByteMode, K::Fill, P::Fill, 0x300,
                 "Filling 00 stopped at 02FF: the chip was left partly changed \\(0000 to 02FF may hold 00, 0300 to "
                 "07FF FF \\(erased\\)\\); .*",
                 0x300, 0xFF},
        StopCase{"DuringThePageWrites", M::ChangedPages, K::Write, P::Write, 3,
                 "Writing stopped at 0020: the chip was left partly changed \\(0000 to 002F may hold the new image, "
                 "0030 to 07FF what it held before \\(125 pages of it still to be written\\)\\); what it held "
                 "before is in 'BACKUP'",
                 0x30, -1},
        StopCase{"DuringTheReadBack", M::ChangedPages, K::Write, P::ReadBack, 2,
                 "Reading back stopped at 0100: the chip holds the new image \\(written in full, not checked\\); .*",
                 0x800, -1}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

// The read-back after the page writes holds the new image: the rest check above does not apply.
TEST(ChipChangeTest, AStopInTheReadBackLeavesTheWholeImage)
{
    const std::vector<uint8_t> image = randomBytes(2048, 6);
    Bench bench("24C16", randomBytes(2048, 5));
    StoppingObserver observer;
    observer.stopPass = ChipChange::Pass::ReadBack;
    observer.stopAfterRuns = 2;
    EXPECT_THROW(bench.run(writeOf(image, ChipChange::Method::ByteMode), observer), Stop);
    EXPECT_EQ(bench.chip().memory(), image);
    EXPECT_NE(observer.stopMessage.find("; no backup was made"), std::string::npos) << observer.stopMessage;
}

// A chip that takes nothing (its WP pin high) reads back as it was: the message says so.
TEST(ChipChangeTest, AChipThatKeptItsContentsPointsAtWriteProtect)
{
    const std::vector<uint8_t> before = randomBytes(256, 8);
    for (ChipChange::Method method : {M::ByteMode, M::ChangedPages}) {
        Bench bench("24C02", before);
        bench.chip().setWriteProtected(true);
        ChipChange::Request request = writeOf(randomBytes(256, 9), method);
        request.backups = &bench.backups();
        StoppingObserver observer;
        const ChipChange::Outcome outcome = bench.run(request, observer);
        EXPECT_FALSE(outcome.verify.ok());
        EXPECT_TRUE(outcome.keptOldContents());
        EXPECT_EQ(outcome.failure("24C02"),
                  "Verify failed: the 24C02 kept its old contents (it reads back as it was before), so nothing "
                  "written stayed; its WP (write-protect) pin may be held high.");
    }
    // Byte mode without a backup never read what the chip held: a plain verify failure.
    Bench bench("24C02", before);
    bench.chip().setWriteProtected(true);
    std::vector<uint8_t> image = before;
    image[7] ^= 0xFF;
    StoppingObserver observer;
    const ChipChange::Outcome outcome = bench.run(writeOf(image, M::ByteMode), observer);
    EXPECT_FALSE(outcome.keptOldContents());
    EXPECT_EQ(outcome.failure("24C02").rfind("Verify failed: 1 byte differs, first at 0007", 0), 0u)
        << outcome.failure("24C02");
}

// Refused before the chip is touched: an empty image and one longer than the chip.
TEST(ChipChangeTest, AnImageThatDoesNotFitIsRefusedUntouched)
{
    const std::vector<uint8_t> before = randomBytes(256, 8);
    for (size_t length : {size_t(0), size_t(257), size_t(100000)}) {
        Bench bench("24C02", before);
        ChipChange::Request request = writeOf(std::vector<uint8_t>(length, 0x55), M::ByteMode);
        request.backups = &bench.backups();
        StoppingObserver observer;
        EXPECT_THROW(bench.run(request, observer), std::invalid_argument);
        EXPECT_EQ(bench.chip().memory(), before);
        EXPECT_TRUE(observer.labels.empty());
        EXPECT_TRUE(bench.backups().list().empty());
    }
}

// One check for every command that takes an image: write and verify refuse the same images.
TEST(ChipChangeTest, ImageFitRefusesForWriteAndVerifyAlike)
{
    using U = ImageFit::Use;
    EXPECT_EQ(ImageFit::problem({}, 256, "24C02", "'a.hex'", U::Write),
              "'a.hex' is empty: nothing to write (to blank the chip use erase)");
    EXPECT_EQ(ImageFit::problem(std::vector<uint8_t>(264), 256, "24C02", "'a.hex'", U::Write),
              "'a.hex' has 264 bytes; the 24C02 holds 256: nothing was written (the bytes from 0100 on have no "
              "place on it)");
    EXPECT_EQ(ImageFit::problem({}, 256, "24C02", "'a.hex'", U::Verify),
              "'a.hex' is empty: nothing to compare the chip with (a blank chip is verified by erase)");
    EXPECT_EQ(ImageFit::problem(std::vector<uint8_t>(262145), 262144, "24CM02", "'a.bin'", U::Verify),
              "'a.bin' has 262145 bytes; the 24CM02 holds 262144: nothing was compared (the bytes from 40000 on "
              "have no place on it)");
    for (const U use : {U::Write, U::Verify}) {
        EXPECT_EQ(ImageFit::problem(std::vector<uint8_t>(256), 256, "24C02", "'a.hex'", use), "");
        EXPECT_EQ(ImageFit::problem(std::vector<uint8_t>(1), 256, "24C02", "'a.hex'", use), "");
    }
}

// A backup that cannot be kept (its folder is a file) stops the change with the chip untouched,
// for every method and kind that backs up.
TEST(ChipChangeTest, ABackupThatCannotBeSavedStopsTheChangeUntouched)
{
    const std::vector<uint8_t> before = randomBytes(256, 8);
    TempFolder folder;
    std::ofstream(folder.file("backups")) << "in the way";
    BackupStore backups(folder.file("backups"));
    const std::vector<uint8_t> image = randomBytes(256, 1);
    for (ChipChange::Request request : {writeOf(image, M::ChangedPages), writeOf(image, M::ByteMode),
                                        fillOf(K::Erase, 0xFF, M::ChangedPages), fillOf(K::Fill, 0x00, M::ByteMode)}) {
        Bench bench("24C02", before);
        request.backups = &backups;
        StoppingObserver observer;
        try {
            bench.run(request, observer);
            FAIL() << "the change went on without its backup";
        } catch (const IoError &error) {
            EXPECT_NE(std::string(error.what()).find("the chip was not touched"), std::string::npos) << error.what();
        }
        // The backup is kept once the second read has confirmed it; nothing is changed after.
        EXPECT_EQ(observer.labels, (std::vector<std::string>{"Backing up", "Reading again"}));
        EXPECT_EQ(bench.chip().memory(), before);
        EXPECT_EQ(bench.chip().writeCycles(), 0u);
    }
}

// Another holder of the chip's lock: the change waits a moment, then gives up untouched.
TEST(ChipChangeTest, ABusyChipIsLeftAlone)
{
    const std::vector<uint8_t> before = randomBytes(256, 8);
    Bench bench("24C02", before);
    const ChipLock other({{bench.lockFile(), "the test chip"}}, {});
    StoppingObserver observer;
    try {
        bench.run(writeOf(randomBytes(256, 1), M::ChangedPages), observer);
        FAIL() << "the change ran while the chip was held";
    } catch (const ChipBusy &busy) {
        EXPECT_STREQ(busy.what(), "busy: another Kavlet is using the test chip; try again when it has finished "
                                  "(nothing was done)");
    }
    EXPECT_GT(observer.waits, 0);
    EXPECT_EQ(bench.chip().memory(), before);
    EXPECT_EQ(bench.chip().writeCycles(), 0u);
}

} // namespace
