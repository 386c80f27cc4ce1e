// A change on a chip whose adapter fails half way through a transfer, and the lock around a
// change: what a stop reports and what the chip holds, and who else may reach the chip meanwhile.
#include "BackupStore.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "EepromChipAccess.h"
#include "I2cError.h"
#include "OperationObserver.h"
#include "RandomBytes.h"
#include "SimByteBus.h"
#include "SimI2cMaster.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <regex>
#include <sys/file.h>
#include <unistd.h>

namespace {

using M = ChipChange::Method;
using K = ChipChange::Kind;

// Notes the stop report; at every step, and at each run of the passes named, tries the chip's
// lock as another Kavlet would, from an open file description of its own.
class Watcher : public ChipChange::Observer, public OperationObserver {
public:
    explicit Watcher(std::string lockFile) : lockFile_(std::move(lockFile)) {}

    std::string stopMessage;
    std::vector<std::string> labels;
    std::vector<std::string> unlockedAt;

    void tryLock(const std::string &when)
    {
        const int fd = ::open(lockFile_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlockedAt.push_back(when);
        ::close(fd);
    }

    OperationObserver &beginPass(ChipChange::Pass, const std::string &label, uint32_t) override
    {
        labels.push_back(label);
        tryLock("the start of " + label);
        runs_ = 0;
        return *this;
    }
    void endPass(ChipChange::Pass) override { tryLock("the end of " + labels.back()); }
    void backupSaved(const std::string &, const std::vector<uint8_t> &) override { tryLock("the backup's saving"); }
    void stopped(const std::string &message) override
    {
        stopMessage = message;
        tryLock("the stop report");
    }
    void waiting() override {}
    void pumpEvents() override
    {
        if (runs_++ == 100)
            tryLock("run 100 of " + labels.back());
    }
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}

private:
    std::string lockFile_;
    int runs_ = 0;
};

// A 24C16 on the message-level simulator: the change goes through one adapter, the backup and
// the comparison read through another, so a fault set on the first strikes in the change.
class ChangeFaultTest : public ::testing::Test {
protected:
    ChangeFaultTest()
        : bus(std::make_shared<SimByteBus>()), chip(*bus->insertChip(SimChip::create("24C16"))),
          writer(std::make_shared<SimI2cMaster>(bus)), backups(folder.file("backups"))
    {
        chip.setWriteCycle(std::chrono::microseconds(100));
    }

    ChipChange::Outcome run(ChipChange::Request request, Watcher &watcher)
    {
        const EepromType &type = EepromTypes::byName("24C16");
        EepromChipAccess pages(writer, type, EepromChipAccess::Mode::Fast);
        EepromChipAccess bytes(writer, type, EepromChipAccess::Mode::Bytes);
        EepromChipAccess reader(std::make_shared<SimI2cMaster>(bus), type, EepromChipAccess::Mode::Fast);
        ChipSite site{request.method == M::ByteMode ? bytes : pages, reader, "24C16",
                      {{lockFile(), "the test chip"}}, {}, {}};
        site.reload = [&] { watcher.tryLock("the reload"); };
        site.keep = [&] { watcher.tryLock("the keep"); };
        request.backups = &backups;
        return ChipChange(site, watcher).run(request);
    }
    std::string lockFile() const { return folder.file("chip.lock"); }

    TempFolder folder;
    std::shared_ptr<SimByteBus> bus;
    SimChip &chip;
    std::shared_ptr<SimI2cMaster> writer;
    BackupStore backups;
};

ChipChange::Request requestOf(K kind, M method, std::vector<uint8_t> image = {})
{
    ChipChange::Request request;
    request.kind = kind;
    request.method = method;
    request.image = std::move(image);
    request.value = kind == K::Fill ? 0x00 : 0xFF;
    return request;
}

struct MidTransferCase {
    const char *name;
    K kind;
    M method;
    unsigned bytesBeforeTheFault;
};

class MidTransferTest : public ChangeFaultTest, public ::testing::WithParamInterface<MidTransferCase> {};

// The adapter fails in the middle of a page: the chip took part of it. The stop report's range
// covers that page, and past the range the chip holds what the report says it does.
TEST_P(MidTransferTest, TheStopReportCoversThePageCutInHalf)
{
    const MidTransferCase &c = GetParam();
    const std::vector<uint8_t> before = randomBytes(2048, 41);
    const std::vector<uint8_t> image = randomBytes(2048, 42);
    for (uint32_t address = 0; address < 2048; ++address)
        chip.setByte(address, before[address]);
    const std::vector<uint8_t> target = c.kind == K::Write ? image : std::vector<uint8_t>(2048, c.kind == K::Fill ? 0x00 : 0xFF);
    writer->failAfter(c.bytesBeforeTheFault);
    Watcher watcher(lockFile());

    EXPECT_THROW(run(requestOf(c.kind, c.method, image), watcher), I2cError);

    std::smatch parts;
    ASSERT_TRUE(std::regex_match(watcher.stopMessage, parts,
                                 std::regex("[A-Za-z 0-9]+ stopped at ([0-9A-F]{4}): the chip was left partly changed "
                                            "\\(0000 to ([0-9A-F]{4}) may hold [^,]+, ([0-9A-F]{4}) to 07FF what it "
                                            "held before.*\\); what it held before is in '.+'")))
        << watcher.stopMessage;
    const uint32_t last = static_cast<uint32_t>(std::stoul(parts[2], nullptr, 16));
    const uint32_t rest = static_cast<uint32_t>(std::stoul(parts[3], nullptr, 16));
    EXPECT_EQ(rest, last + 1);
    for (uint32_t address = rest; address < 2048; ++address)
        ASSERT_EQ(chip.byteAt(address), before[address]) << "at " << address << ": " << watcher.stopMessage;
    // The fault struck inside the last page sent: it holds some of the new bytes, not all.
    const uint32_t page = static_cast<uint32_t>(std::stoul(parts[1], nullptr, 16));
    unsigned taken = 0;
    unsigned missed = 0;
    for (uint32_t address = page; address <= last; ++address) {
        if (target[address] != before[address])
            (chip.byteAt(address) == target[address] ? taken : missed) += 1;
    }
    EXPECT_GT(taken, 0u) << watcher.stopMessage;
    EXPECT_GT(missed, 0u) << watcher.stopMessage;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPageChange, MidTransferTest,
    // A page costs 20 bytes on the wire: control byte, word address, 16 data bytes, and the
    // poll's two. 20 * n + 10 strikes page n after its first 8 data bytes.
    ::testing::Values(MidTransferCase{"FirstPageOfAWrite", K::Write, M::ChangedPages, 10},
                      MidTransferCase{"LaterPageOfAWrite", K::Write, M::ChangedPages, 1010},
                      MidTransferCase{"EveryPageWrite", K::Write, M::AllPages, 510},
                      MidTransferCase{"Erase", K::Erase, M::ChangedPages, 310},
                      MidTransferCase{"Fill", K::Fill, M::ChangedPages, 710}),
    [](const ::testing::TestParamInfo<MidTransferCase> &info) { return std::string(info.param.name); });

// Nobody else gets the chip from the reload before the backup to the keep after the read-back,
// whatever the change and its method.
TEST_F(ChangeFaultTest, TheLockIsHeldThroughEveryPass)
{
    const std::vector<uint8_t> image = randomBytes(2048, 43);
    for (M method : {M::ByteMode, M::ChangedPages, M::AllPages}) {
        for (K kind : {K::Write, K::Erase, K::Fill}) {
            chip.fill(0x5A);
            Watcher watcher(lockFile());
            EXPECT_TRUE(run(requestOf(kind, method, image), watcher).verify.ok());
            EXPECT_EQ(watcher.unlockedAt, std::vector<std::string>{});
            EXPECT_EQ(watcher.labels.back(), "Reading back");
        }
    }
    // A stop too reports, and keeps the chip, under the lock.
    writer->failAfter(300);
    Watcher watcher(lockFile());
    EXPECT_THROW(run(requestOf(K::Write, M::ChangedPages, image), watcher), I2cError);
    EXPECT_FALSE(watcher.stopMessage.empty());
    EXPECT_EQ(watcher.unlockedAt, std::vector<std::string>{});
}

} // namespace
