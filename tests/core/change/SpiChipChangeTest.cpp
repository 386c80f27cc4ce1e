#include "BackupStore.h"
#include "ChipLock.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "HexDigits.h"
#include "Interruption.h"
#include "QuietObserver.h"
#include "RandomBytes.h"
#include "SimSpiFlash.h"
#include "SimSpiMaster.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class QuietObserver : public ChipChange::Observer, public OperationObserver {
public:
    std::string stopMessage;
    std::function<void()> onStop;

    OperationObserver &beginPass(ChipChange::Pass, const std::string &, uint32_t) override { return *this; }
    void endPass(ChipChange::Pass) override {}
    void backupSaved(const std::string &, const std::vector<uint8_t> &) override {}
    void stopped(const std::string &message) override
    {
        if (onStop && stopMessage.empty())
            onStop();
        stopMessage += message;
    }
    void waiting() override {}
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

// The cable comes out after the chip has finished its first erase, before any page program
// follows it: that run and every later one fail, as a pulled USB cable fails every transfer.
class PullingMaster : public SpiMaster {
public:
    explicit PullingMaster(std::shared_ptr<SpiMaster> inner) : inner_(std::move(inner)) {}

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override
    {
        for (const SpiCommand &command : commands) {
            const uint8_t opcode = command.out.empty() ? 0 : command.out[0];
            erased_ = erased_ || opcode == 0xD8 || opcode == 0x20 || opcode == 0xDC || opcode == 0x21;
            pulled_ = pulled_ || (erased_ && (opcode == 0x02 || opcode == 0x12));
        }
        if (pulled_)
            throw SpiError("the adapter is gone (cable pulled)");
        return inner_->run(commands);
    }
    uint32_t clockHz() const override { return inner_->clockHz(); }

private:
    std::shared_ptr<SpiMaster> inner_;
    bool erased_ = false;
    bool pulled_ = false;
};

// The adapter fails every status register write after the first (the one that lifts the
// protection): the register cannot be put back.
class RestoreFailingMaster : public SpiMaster {
public:
    explicit RestoreFailingMaster(std::shared_ptr<SpiMaster> inner) : inner_(std::move(inner)) {}

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override
    {
        for (const SpiCommand &command : commands) {
            if (!command.out.empty() && command.out[0] == 0x01 && ++statusWrites_ > 1)
                throw SpiError("the adapter stopped answering");
        }
        return inner_->run(commands);
    }
    uint32_t clockHz() const override { return inner_->clockHz(); }

private:
    std::shared_ptr<SpiMaster> inner_;
    unsigned statusWrites_ = 0;
};

// The first run that holds a command with this opcode goes out whole, then the adapter fails
// before it hands back the answers: the command reached the chip, the program never hears so.
class AnswerLostMaster : public SpiMaster {
public:
    AnswerLostMaster(std::shared_ptr<SpiMaster> inner, uint8_t opcode) : inner_(std::move(inner)), opcode_(opcode) {}

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override
    {
        std::vector<std::vector<uint8_t>> answers = inner_->run(commands);
        for (const SpiCommand &command : commands) {
            if (!lost_ && !command.out.empty() && command.out[0] == opcode_) {
                lost_ = true;
                throw SpiError("the adapter stopped answering");
            }
        }
        return answers;
    }
    uint32_t clockHz() const override { return inner_->clockHz(); }

private:
    std::shared_ptr<SpiMaster> inner_;
    uint8_t opcode_;
    bool lost_ = false;
};

// The cable comes out just before the page program with this number (from 0): the commands
// before it in its run reach the chip, that run and every later one fail.
class PulledAtProgram : public SpiMaster {
public:
    PulledAtProgram(std::shared_ptr<SpiMaster> inner, unsigned program) : inner_(std::move(inner)), left_(program) {}

    std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) override
    {
        if (pulled_)
            throw SpiError("the adapter is gone (cable pulled)");
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (!commands[c].out.empty() && commands[c].out[0] == 0x02 && left_-- == 0) {
                inner_->run({commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(c)});
                pulled_ = true;
                throw SpiError("the adapter is gone (cable pulled)");
            }
        }
        return inner_->run(commands);
    }
    uint32_t clockHz() const override { return inner_->clockHz(); }
    bool pacesOnDevice() const override { return inner_->pacesOnDevice(); }

private:
    std::shared_ptr<SpiMaster> inner_;
    unsigned left_;
    bool pulled_ = false;
};

// Whether another Kavlet could take the chip's lock now.
bool lockFree(const std::string &lockFile)
{
    try {
        const ChipLock other({{lockFile, "the test chip"}}, [] { throw std::runtime_error("held"); });
        return true;
    } catch (const std::runtime_error &) {
        return false;
    }
}

// A flash model on the message-level master, reached through the guarded change with its lock
// and backups in a temporary folder.
class FlashBench {
public:
    // named: the part as the user names it (--device), empty to go by the chip's ID.
    explicit FlashBench(const char *name, std::string named = {})
        : FlashBench(SimSpiFlashSheet::byName(name), std::move(named))
    {
    }
    FlashBench(const SimSpiFlashSheet &sheet, std::string named)
        : flash_(std::make_shared<SimSpiFlash>(sheet)), sim_(std::make_shared<SimSpiMaster>(flash_, 20'000'000)),
          backups_(folder_.file("backups")), named_(std::move(named))
    {
    }

    SimSpiFlash &flash() { return *flash_; }
    std::shared_ptr<SpiMaster> master() const { return sim_; }
    BackupStore &backups() { return backups_; }

    // reload, keep: as the simulated socket reads its chip from a file and keeps it there.
    ChipChange::Outcome run(std::shared_ptr<SpiMaster> master, const ChipChange::Request &request,
                            QuietObserver &observer, bool unprotect = false, std::function<void()> keep = {},
                            std::function<void()> reload = {})
    {
        const SpiFlashIdentity identity = SpiFlashIdentity::identify(*master, named_);
        SpiFlashChipAccess chip(master, identity.type(), unprotect);
        ChipSite site{chip, chip, identity.type().name, {{lockFile(), "the test chip"}}, reload, keep};
        return ChipChange(site, observer).run(request);
    }
    std::string lockFile() const { return folder_.file("chip.lock"); }

private:
    TempFolder folder_;
    std::shared_ptr<SimSpiFlash> flash_;
    std::shared_ptr<SimSpiMaster> sim_;
    BackupStore backups_;
    std::string named_;
};

ChipChange::Request writeOf(std::vector<uint8_t> image, BackupStore *backups)
{
    ChipChange::Request request;
    request.kind = ChipChange::Kind::Write;
    request.image = std::move(image);
    request.method = ChipChange::Method::ChangedPages;
    request.backups = backups;
    return request;
}

TEST(SpiChipChangeTest, AProtectedFlashIsRefusedBeforeItIsReadAndUnprotectPutsTheRegisterBack)
{
    FlashBench bench("M25P20");
    bench.flash().setStatus(0x0C); // BP0 BP1: all four sectors
    const std::vector<uint8_t> image = randomBytes(1000, 3);
    QuietObserver observer;
    try {
        bench.run(bench.master(), writeOf(image, &bench.backups()), observer);
        FAIL() << "a protected chip was changed";
    } catch (const SpiError &error) {
        EXPECT_NE(std::string(error.what()).find("refuses changes"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("--unprotect"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(bench.backups().list().empty());
    EXPECT_EQ(bench.flash().programs(), 0u);

    const ChipChange::Outcome outcome = bench.run(bench.master(), writeOf(image, &bench.backups()), observer, true);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(bench.flash().status() & 0xFC, 0x0C);
}

std::shared_ptr<SimSpiMaster> failingOnce(FlashBench &bench, unsigned command)
{
    auto sim = std::make_shared<SimSpiMaster>(std::shared_ptr<SimSpiTarget>(&bench.flash(), [](SimSpiTarget *) {}),
                                              20'000'000);
    sim->failBeforeCommand(command);
    return sim;
}

// A change that fails half way still puts the status register back, and says what the chip
// holds: by the change path itself, before the stop is reported and the chip kept, so the
// simulated chip's file holds the register put back too.
TEST(SpiChipChangeTest, UnprotectPutsTheRegisterBackAfterAFailureToo)
{
    FlashBench bench("M25P20");
    bench.flash().setStatus(0x0C);
    const auto sim = failingOnce(bench, 300); // within the programs, after the identification and the backup
    QuietObserver observer;
    int reported = -1, kept = -1;
    observer.onStop = [&] { reported = bench.flash().status(); };
    EXPECT_THROW(bench.run(sim, writeOf(randomBytes(64u << 10, 4), &bench.backups()), observer, true,
                           [&] { kept = bench.flash().status(); }),
                 SpiError);
    EXPECT_FALSE(observer.stopMessage.empty());
    EXPECT_EQ(reported & 0xFC, 0x0C);
    EXPECT_EQ(kept & 0xFC, 0x0C);
    EXPECT_EQ(bench.flash().status() & 0xFC, 0x0C);
}

// The register cannot be put back: the user hears that the blocks are left unprotected, after a
// finished change (an error) and after a stop (in the stop report) alike.
TEST(SpiChipChangeTest, ARegisterThatCannotBePutBackIsReported)
{
    FlashBench bench("M25P20");
    bench.flash().setStatus(0x0C);
    QuietObserver finished;
    try {
        bench.run(std::make_shared<RestoreFailingMaster>(bench.master()), writeOf(randomBytes(1000, 3), &bench.backups()),
                  finished, true);
        FAIL() << "a register left unprotected went unreported";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("its status register could not be put back"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("left unprotected"), std::string::npos) << error.what();
    }
    EXPECT_EQ(bench.flash().status() & 0x0C, 0);

    bench.flash().setStatus(0x0C);
    QuietObserver stopped;
    EXPECT_THROW(bench.run(std::make_shared<RestoreFailingMaster>(failingOnce(bench, 300)),
                           writeOf(randomBytes(64u << 10, 4), &bench.backups()), stopped, true),
                 SpiError);
    EXPECT_NE(stopped.stopMessage.find("may hold the new image"), std::string::npos) << stopped.stopMessage;
    EXPECT_NE(stopped.stopMessage.find("its status register could not be put back"), std::string::npos)
        << stopped.stopMessage;
}

// The chip is read from its file, kept and reported under the lock, after a finished change and
// after a stop alike.
TEST(SpiChipChangeTest, TheLockIsHeldFromTheReloadToTheKeep)
{
    FlashBench bench("M25P20");
    std::vector<std::string> free;
    const auto note = [&](const char *when) {
        return [&bench, &free, when] {
            if (lockFree(bench.lockFile()))
                free.push_back(when);
        };
    };
    QuietObserver finished;
    bench.run(bench.master(), writeOf(randomBytes(1000, 3), &bench.backups()), finished, false, note("keep"),
              note("reload"));
    QuietObserver stopped;
    stopped.onStop = note("stop report");
    EXPECT_THROW(bench.run(failingOnce(bench, 300), writeOf(randomBytes(64u << 10, 4), &bench.backups()), stopped,
                           false, note("keep after the stop"), note("reload")),
                 SpiError);
    EXPECT_EQ(free, std::vector<std::string>{});
    EXPECT_TRUE(lockFree(bench.lockFile()));
}

// The erase went out but its answer was lost: the stop report says the block may be partly
// erased, not that it holds what it held, and the chip agrees.
TEST(SpiChipChangeTest, AnEraseWhoseAnswerWasLostIsReportedAsBeingErased)
{
    FlashBench bench("M25P20");
    const std::vector<uint8_t> before = randomBytes(256u << 10, 6);
    bench.flash().memory() = before;
    QuietObserver observer;
    EXPECT_THROW(bench.run(std::make_shared<AnswerLostMaster>(bench.master(), 0xD8),
                           writeOf(randomBytes(256u << 10, 7), &bench.backups()), observer),
                 SpiError);
    EXPECT_NE(observer.stopMessage.find("00000 to 0FFFF being erased (some bytes may hold FF, not their old "
                                        "contents), 10000 to 3FFFF what it held before"),
              std::string::npos)
        << observer.stopMessage;
    const std::vector<uint8_t> &now = bench.flash().memory();
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 0x10000), std::vector<uint8_t>(0x10000, 0xFF));
    EXPECT_TRUE(std::equal(now.begin() + 0x10000, now.end(), before.begin() + 0x10000));
}

// A chip that stays busy past its datasheet's longest time: an error naming it, the write
// enable latch not left set.
TEST(SpiChipChangeTest, AChipBusyPastItsDatasheetTimeStopsTheChangeWithAMessage)
{
    FlashBench bench("M25P20");
    bench.flash().setTimeFactor(50); // 0.8 ms typical page program -> 40 ms, past its 5 ms
    QuietObserver observer;
    try {
        bench.run(bench.master(), writeOf(randomBytes(512, 5), &bench.backups()), observer);
        FAIL() << "a chip busy past its time went unnoticed";
    } catch (const SpiError &error) {
        EXPECT_NE(std::string(error.what()).find("still busy"), std::string::npos) << error.what();
    }
    EXPECT_NE(observer.stopMessage.find("backup"), std::string::npos) << observer.stopMessage;
}

TEST(SpiChipChangeTest, AnEmptySocketIsNoChip)
{
    FlashBench bench("W25Q32");
    bench.flash().setAbsent(true);
    try {
        SpiFlashIdentity::identify(*bench.master(), "W25Q32");
        FAIL() << "an empty socket was taken for a chip";
    } catch (const SpiError &error) {
        EXPECT_NE(std::string(error.what()).find("no chip answers on the SPI socket"), std::string::npos)
            << error.what();
    }
}

// The cable pulled right after the first block erase of a write: the stop report says that
// block holds FF, not its old contents (but for the page whose program may have gone out), and
// where the backup is; the chip agrees.
TEST(SpiChipChangeTest, ACablePulledDuringAnEraseSaysWhichBlocksHoldFFAndWhereTheBackupIs)
{
    FlashBench bench("M25P20");
    const std::vector<uint8_t> before = randomBytes(256u << 10, 6);
    bench.flash().memory() = before;
    auto pulling = std::make_shared<PullingMaster>(bench.master());
    QuietObserver observer;
    EXPECT_THROW(bench.run(pulling, writeOf(randomBytes(256u << 10, 7), &bench.backups()), observer), SpiError);
    const std::vector<BackupEntry> backups = bench.backups().list();
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(observer.stopMessage.find(backups.front().fileName), std::string::npos) << observer.stopMessage;
    EXPECT_NE(observer.stopMessage.find("00000 to 000FF may hold the new image, 00100 to 0FFFF erased and not yet "
                                        "written (they hold FF, not their old contents), 10000 to 3FFFF what it "
                                        "held before"),
              std::string::npos)
        << observer.stopMessage;
    const std::vector<uint8_t> &now = bench.flash().memory();
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 0x10000), std::vector<uint8_t>(0x10000, 0xFF));
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 0x10000, now.end()),
              std::vector<uint8_t>(before.begin() + 0x10000, before.end()));
}

// A user's stop after this many looks between transfers.
class StoppingObserver : public QuietObserver {
public:
    explicit StoppingObserver(unsigned looks) : looks_(looks) {}
    void pumpEvents() override
    {
        if (looks_ > 0 && --looks_ == 0)
            throw Interruption::Interrupted();
    }

private:
    unsigned looks_;
};

// The AAI part from a random image to another: backup, the changed runs, read-back; its
// power-up protection lifted and put back.
TEST(SpiChipChangeTest, AnSst25RoundTripsThroughAai)
{
    FlashBench bench("SST25VF016B");
    ASSERT_EQ(bench.flash().status() & 0x3C, 0x1C);
    std::vector<uint8_t> image = randomBytes(2u << 20, 8);
    bench.flash().memory() = image;
    // A byte at an odd address, a run with odd ends, a block that needs erasing.
    image[0x12345] &= 0x0F;
    std::fill(image.begin() + 0x20001, image.begin() + 0x20100, 0x00);
    std::fill(image.begin() + 0x40000, image.begin() + 0x41000, 0xA5);
    QuietObserver observer;
    const ChipChange::Outcome outcome = bench.run(bench.master(), writeOf(image, &bench.backups()), observer, true);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(bench.flash().memory(), image);
    EXPECT_EQ(bench.flash().erases(), 1u);
    EXPECT_FALSE(bench.flash().inAai());
    EXPECT_EQ(bench.flash().status() & 0xBC, 0x1C);
    EXPECT_EQ(bench.backups().list().size(), 1u);
}

// A stop between two AAI runs finds the chip out of AAI, its protection put back, and the
// report says what it holds.
TEST(SpiChipChangeTest, AStopDuringAaiLeavesTheChipOutOfIt)
{
    FlashBench bench("SST25VF016B");
    StoppingObserver observer(600);
    EXPECT_THROW(bench.run(bench.master(), writeOf(randomBytes(64u << 10, 9), &bench.backups()), observer, true),
                 Interruption::Interrupted);
    EXPECT_NE(observer.stopMessage.find("may hold the new image"), std::string::npos) << observer.stopMessage;
    EXPECT_FALSE(bench.flash().inAai());
    EXPECT_EQ(bench.flash().status() & 0xFE, 0x1C);
}

// The SST26 through its SFDP: each region erased with its own blocks (an 8 KB block at the
// bottom, a 64 KB one in the middle), its locks cleared for the change and put back after.
TEST(SpiChipChangeTest, AnSst26IsChangedRegionByRegionAndRelocked)
{
    FlashBench bench("SST26VF064B");
    const std::vector<uint8_t> locks = bench.flash().blockProtection();
    // Data everywhere, so erasing the chip would cost every page's program.
    std::vector<uint8_t> image = randomBytes(8u << 20, 10);
    bench.flash().memory() = image;
    std::fill(image.begin() + 0x2000, image.begin() + 0x4000, 0x33);
    std::fill(image.begin() + 0x20000, image.begin() + 0x30000, 0x44);
    QuietObserver observer;
    const ChipChange::Outcome outcome = bench.run(bench.master(), writeOf(image, &bench.backups()), observer, true);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(bench.flash().memory(), image);
    EXPECT_EQ(bench.flash().erases(), 2u);
    EXPECT_EQ(bench.flash().blockProtection(), locks);
}

// Stopped half way, the SST26's locks are put back before the stop is reported.
TEST(SpiChipChangeTest, AStoppedSst26IsRelockedBeforeTheReport)
{
    FlashBench bench("SST26VF064B");
    const std::vector<uint8_t> locks = bench.flash().blockProtection();
    // Past the backup's 2048 reads and the confirmation's 64, into the programs.
    StoppingObserver observer(2400);
    std::vector<uint8_t> relocked;
    observer.onStop = [&] { relocked = bench.flash().blockProtection(); };
    std::vector<uint8_t> image(8u << 20, 0xFF);
    std::fill(image.begin(), image.begin() + 0x40000, 0x5A);
    EXPECT_THROW(bench.run(bench.master(), writeOf(image, &bench.backups()), observer, true), Interruption::Interrupted);
    EXPECT_NE(observer.stopMessage.find("may hold the new image"), std::string::npos) << observer.stopMessage;
    EXPECT_EQ(relocked, locks);
}

ChipChange::Request eraseOrFill(ChipChange::Kind kind, uint8_t value, BackupStore *backups)
{
    ChipChange::Request request;
    request.kind = kind;
    request.value = value;
    request.method = ChipChange::Method::ChangedPages;
    request.backups = backups;
    return request;
}

// The parts before SFDP, each as its datasheet has it, through the planner: a blank chip takes
// its image without an erase; one byte that needs a bit set erases its 4 KB sector alone and
// leaves the rest; bits only cleared are programmed in place; the image already there costs
// nothing; erase and fill reach every byte.
class SpiChipChangePreSfdp : public testing::TestWithParam<const char *> {};

TEST_P(SpiChipChangePreSfdp, RoundTripsAndThePlannersCases)
{
    FlashBench bench(GetParam(), GetParam());
    const uint32_t size = bench.flash().sheet().size;
    QuietObserver observer;
    std::vector<uint8_t> image = randomBytes(size, 7);
    image[0x3123] = 0x00;
    image[0x7FFF] = 0xF0;
    ChipChange::Outcome outcome = bench.run(bench.master(), writeOf(image, nullptr), observer);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(outcome.erasedBlocks, 0u);
    EXPECT_EQ(outcome.pagesWritten, size / 256);
    EXPECT_EQ(bench.flash().memory(), image);

    image[0x3123] = 0x5A;
    const unsigned erases = bench.flash().erases();
    outcome = bench.run(bench.master(), writeOf(image, &bench.backups()), observer);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(outcome.erasedBlocks, 1u);
    EXPECT_EQ(outcome.erasedBytes, 4096u);
    EXPECT_EQ(outcome.pagesWritten, 16u);
    EXPECT_EQ(bench.flash().erases(), erases + 1);
    EXPECT_EQ(bench.flash().memory(), image);

    image[0x7FFF] = 0x30;
    outcome = bench.run(bench.master(), writeOf(image, nullptr), observer);
    EXPECT_EQ(outcome.erasedBlocks, 0u);
    EXPECT_EQ(outcome.pagesWritten, 1u);
    EXPECT_EQ(bench.run(bench.master(), writeOf(image, nullptr), observer).pagesWritten, 0u);
    EXPECT_EQ(bench.flash().memory(), image);

    outcome = bench.run(bench.master(), eraseOrFill(ChipChange::Kind::Erase, 0xFF, nullptr), observer);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(bench.flash().memory(), std::vector<uint8_t>(size, 0xFF));
    outcome = bench.run(bench.master(), eraseOrFill(ChipChange::Kind::Fill, 0x00, nullptr), observer);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(bench.flash().memory(), std::vector<uint8_t>(size, 0x00));
}

INSTANTIATE_TEST_SUITE_P(Parts, SpiChipChangePreSfdp, testing::Values("W25X40", "MX25L1605D"));

// The MX25L1605D answers the MX25L1606E's ID and the first MX25L1605's, and only its missing
// SFDP table tells it from the 1606E: unnamed, the change is refused before anything is read,
// saying which parts it may be and what differs; named, it goes. The 1606E goes by its table.
TEST(SpiChipChangeTest, OneIdSeveralPartsWaitsForTheNameWhereTheyDiffer)
{
    const std::vector<uint8_t> image = randomBytes(4096, 9);
    QuietObserver observer;
    FlashBench unnamed("MX25L1605D");
    try {
        unnamed.run(unnamed.master(), writeOf(image, &unnamed.backups()), observer);
        FAIL() << "a change went by a guess";
    } catch (const SpiError &error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("without an SFDP table, as the MX25L1605D and the MX25L1605 do"), std::string::npos)
            << message;
        EXPECT_NE(message.find("erase: the MX25L1605D's 4 KB (20h), 64 KB (D8h), the MX25L1605's 64 KB (D8h)"),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find("--device"), std::string::npos) << message;
    }
    EXPECT_EQ(unnamed.flash().programs() + unnamed.flash().erases(), 0u);
    EXPECT_TRUE(unnamed.backups().list().empty());

    FlashBench named("MX25L1605D", "mx25l1605d");
    EXPECT_TRUE(named.run(named.master(), writeOf(image, &named.backups()), observer).verify.ok());
    FlashBench misnamed("MX25L1605D", "MX25L1606E");
    try {
        misnamed.run(misnamed.master(), writeOf(image, nullptr), observer);
        FAIL() << "an MX25L1605D was driven as an MX25L1606E";
    } catch (const SpiError &error) {
        EXPECT_NE(std::string(error.what()).find("without SFDP, that ID is the MX25L1605D or the MX25L1605"),
                  std::string::npos)
            << error.what();
    }

    SimSpiFlashSheet successor = SimSpiFlashSheet::byName("MX25L1605D");
    successor.name = "MX25L1606E";
    successor.hasSfdp = true;
    FlashBench withTable(successor, {});
    const ChipChange::Outcome outcome = withTable.run(withTable.master(), writeOf(image, nullptr), observer);
    EXPECT_TRUE(outcome.verify.ok());
    EXPECT_EQ(outcome.pagesWritten, 16u);
}

// The cable pulled amid the page programs, at the twentieth page: the stop report names as maybe
// changed everything up to the end of the exchange that failed (the batch of pages where the
// master paces on the device, the one page where it waits on the host), and past that the chip
// holds what it held.
TEST(SpiChipChangeTest, ACablePulledAmidThePagesNamesTheExchangeInFlight)
{
    struct Case {
        bool paces;
        const char *at;
        uint32_t reachedEnd;
    };
    for (const Case &c : {Case{true, "stopped at 001000:", 0x2000}, Case{false, "stopped at 001300:", 0x1400}}) {
        SCOPED_TRACE(c.paces);
        FlashBench bench("W25Q32");
        auto sim = failingOnce(bench, ~0u);
        sim->setPacesOnDevice(c.paces);
        const std::vector<uint8_t> image = randomBytes(64u << 10, 8);
        QuietObserver observer;
        EXPECT_THROW(bench.run(std::make_shared<PulledAtProgram>(sim, 19), writeOf(image, &bench.backups()), observer),
                     SpiError);
        EXPECT_NE(observer.stopMessage.find(c.at), std::string::npos) << observer.stopMessage;
        const std::string reached = "000000 to " + hexDigits(c.reachedEnd - 1, 6) + " may hold the new image, "
                                    + hexDigits(c.reachedEnd, 6) + " to 3FFFFF what it held before";
        EXPECT_NE(observer.stopMessage.find(reached), std::string::npos) << observer.stopMessage;
        const std::vector<uint8_t> &now = bench.flash().memory();
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + 19 * 256, now.begin())) << "the pages sent";
        EXPECT_TRUE(std::all_of(now.begin() + 19 * 256, now.end(), [](uint8_t value) { return value == 0xFF; }));
    }
}

// Chips over 16 MB, each way past it: the W25Q256 in its 4-byte address mode, the W25Q512 with
// its 4-byte opcodes. The blocks at the bottom hold data too, so a 3-byte address that wrapped
// would show.
class FourByteChange : public testing::TestWithParam<const char *> {
protected:
    FourByteChange() : bench(GetParam())
    {
        std::vector<uint8_t> &memory = bench.flash().memory();
        for (const uint32_t start : {0x000000u, 0xFF0000u, 0x1000000u}) {
            const std::vector<uint8_t> data = randomBytes(0x20000, start);
            std::copy(data.begin(), data.end(), memory.begin() + start);
        }
    }

    FlashBench bench;
};

// The planner's cases, each on what the one before left: a change that only clears bits is
// programmed; one that sets a bit erases its 4 KB sector; a block changed whole is erased whole;
// a change across the 16 MB line erases the sector on each side. The chip holds every target
// and is left in its 3-byte address mode each time.
TEST_P(FourByteChange, ThePlannersCasesPast16MB)
{
    struct Case {
        const char *what;
        uint32_t address;
        uint32_t bytes;
        bool setsBits;
        unsigned erases;
        unsigned programs;
    };
    const Case cases[] = {{"bits cleared", 0x1000010, 4, false, 0, 1},
                          {"a bit set", 0x1001005, 1, true, 1, 16},
                          {"a block whole", 0x1010000, 0x10000, true, 1, 256},
                          {"across the 16 MB line", 0xFFFF00, 0x200, true, 2, 32}};
    SimSpiFlash &chip = bench.flash();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = chip.memory();
        const std::vector<uint8_t> fresh = randomBytes(c.bytes, c.address);
        for (uint32_t i = 0; i < c.bytes; ++i) {
            uint8_t &byte = image[c.address + i];
            byte = c.setsBits ? static_cast<uint8_t>(fresh[i] | ~byte) : static_cast<uint8_t>(byte & 0xF0);
        }
        const unsigned erases = chip.erases(), programs = chip.programs();
        QuietObserver observer;
        const ChipChange::Outcome outcome = bench.run(bench.master(), writeOf(image, nullptr), observer);
        EXPECT_TRUE(outcome.verify.ok());
        EXPECT_TRUE(chip.memory() == image);
        EXPECT_EQ(chip.erases() - erases, c.erases);
        EXPECT_EQ(chip.programs() - programs, c.programs);
        EXPECT_FALSE(chip.inFourByteMode());
        EXPECT_FALSE(chip.status() & SpiStatusRegister::kWel);
    }
}

// The cable pulled after the first erase past 16 MB: the stop report names the blocks with all
// eight digits of their addresses, and says the chip may be left in its address mode.
TEST_P(FourByteChange, AStopPast16MBSaysWhereWithEightDigits)
{
    std::vector<uint8_t> image = bench.flash().memory();
    const std::vector<uint8_t> fresh = randomBytes(0x10000, 9);
    std::copy(fresh.begin(), fresh.end(), image.begin() + 0x1010000);
    QuietObserver observer;
    std::string error;
    try {
        bench.run(std::make_shared<PullingMaster>(bench.master()), writeOf(image, nullptr), observer);
    } catch (const SpiError &stop) {
        error = stop.what();
    }
    EXPECT_NE(observer.stopMessage.find("stopped at 01010000: the chip was left partly changed (00000000 to 010100FF "
                                        "may hold the new image, 01010100 to 0101FFFF erased and not yet written"),
              std::string::npos)
        << observer.stopMessage;
    EXPECT_EQ(error.find("4-byte address mode") != std::string::npos, bench.flash().inFourByteMode()) << error;
}

INSTANTIATE_TEST_SUITE_P(Models, FourByteChange, testing::Values("W25Q256", "W25Q512"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace

