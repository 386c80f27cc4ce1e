#include "BackupStore.h"
#include "Ch341aMicrowireMaster.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "Microwire93ChipAccess.h"
#include "MicrowireError.h"
#include "QuietObserver.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimMicrowireEeprom.h"
#include "SimMicrowireMaster.h"
#include "SimSpidevMaster.h"
#include "SpidevMicrowireMaster.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// A5 in every word of a 93C66 (x16) that holds 00, with a backup.
ChipChange::Request writeOfA5(BackupStore &backups)
{
    ChipChange::Request request;
    request.kind = ChipChange::Kind::Write;
    request.image.assign(512, 0xA5);
    request.method = ChipChange::Method::ChangedPages;
    request.backups = &backups;
    return request;
}

void expectTenWordsWritten(SimMicrowireEeprom &part, const std::string &adapter)
{
    const std::vector<uint8_t> &memory = part.memory();
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 20), std::vector<uint8_t>(20, 0xA5)) << adapter;
    EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 20, memory.end()), std::vector<uint8_t>(492, 0x00)) << adapter;
}

} // namespace

// The cable goes between a word's EWEN and its WRITE: the change stops with a report of what
// the part holds, the backup kept, the words before written, the rest as they were, and the
// part write-disabled again once the adapter answers.
TEST(MicrowireChipChangeTest, ACablePulledMidWriteStopsWithTheReportAndThePartWriteDisabled)
{
    TempFolder folder;
    auto part = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(512, 16));
    part->memory().assign(512, 0x00);
    auto master = std::make_shared<SimMicrowireMaster>(part);
    Microwire93ChipAccess chip(master, Microwire93Type::byName("93C66-x16"), 3300);
    BackupStore backups(folder.file("backups"));
    ChipSite site{chip, chip, "93C66-x16", {{folder.file("chip.lock"), "the test part"}}, {}, {}};
    const ChipChange::Request request = writeOfA5(backups);
    // The probe, two reads for the backup, then EWEN, WRITE, EWDS a word: word 10's WRITE.
    master->failBeforeCommand(3 + 3 * 10 + 1);
    QuietObserver observer;
    EXPECT_THROW(ChipChange(site, observer).run(request), MicrowireError);
    EXPECT_NE(observer.stopMessage.find("93C66-x16"), std::string::npos) << observer.stopMessage;
    EXPECT_EQ(backups.list().size(), 1u);
    expectTenWordsWritten(*part, "the message-level master");
    EXPECT_FALSE(part->writeEnabled());
}

namespace {

// Pulls the cable once the write pass has asked for events this many times.
class PullingObserver : public QuietObserver {
public:
    PullingObserver(std::function<void()> pull, int after) : pull_(std::move(pull)), after_(after) {}
    OperationObserver &beginPass(ChipChange::Pass pass, const std::string &label, uint32_t total) override
    {
        writing_ = pass == ChipChange::Pass::Write;
        return QuietObserver::beginPass(pass, label, total);
    }
    void pumpEvents() override
    {
        if (writing_ && --after_ == 0)
            pull_();
    }

private:
    std::function<void()> pull_;
    int after_;
    bool writing_ = false;
};

struct PulledCable {
    const char *name;
    std::function<std::shared_ptr<MicrowireMaster>(std::shared_ptr<SimMicrowireEeprom>, std::function<void()> &)> wire;
    const char *says;
};

} // namespace

// The same on the CH341A's model (its USB device gone) and spidev's (the kernel's bus gone)
// during word 10's exchange: the stop names what the words hold, the backup stays, the words
// before hold the image and the rest what they held.
TEST(MicrowireChipChangeTest, ACablePulledMidWriteOnEitherAdapterModelStopsWithTheReport)
{
    const PulledCable cables[] = {
        {"CH341A",
         [](std::shared_ptr<SimMicrowireEeprom> part, std::function<void()> &pull) -> std::shared_ptr<MicrowireMaster> {
             auto far = std::make_shared<SimCh341a>(std::make_shared<SimByteBus>());
             far->spi().insertMicrowire(std::move(part));
             pull = [far] { far->unplugAfter(0); };
             return std::make_shared<Ch341aMicrowireMaster>(far);
         },
         "unplugged"},
        {"spidev",
         [](std::shared_ptr<SimMicrowireEeprom> part, std::function<void()> &pull) -> std::shared_ptr<MicrowireMaster> {
             static TempFolder nodes;
             std::filesystem::create_directories(nodes.file("dev"));
             std::ofstream(nodes.file("dev/spidev0.0")).close();
             auto spi = std::make_shared<SimSpidevMaster>(SimSpidevKernel::Options{}, 0, 0, 1000, nodes.file("dev"),
                                                          nodes.file("sys"), true);
             spi->kernel().insertMicrowire(std::move(part));
             pull = [spi] { spi->kernel().failNextMessage(ENODEV); };
             return std::make_shared<SpidevMicrowireMaster>(spi);
         },
         "spidev0.0"},
    };
    for (const PulledCable &cable : cables) {
        TempFolder folder;
        auto part = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(512, 16));
        part->memory().assign(512, 0x00);
        std::function<void()> pull;
        Microwire93ChipAccess chip(cable.wire(part, pull), Microwire93Type::byName("93C66-x16"), 3300);
        BackupStore backups(folder.file("backups"));
        ChipSite site{chip, chip, "93C66-x16", {{folder.file("chip.lock"), "the test part"}}, {}, {}};
        const ChipChange::Request request = writeOfA5(backups);
        PullingObserver observer(pull, 11);
        try {
            ChipChange(site, observer).run(request);
            ADD_FAILURE() << cable.name << ": the write went on without its cable";
        } catch (const MicrowireError &error) {
            EXPECT_NE(std::string(error.what()).find(cable.says), std::string::npos) << cable.name << ": " << error.what();
        }
        EXPECT_NE(observer.stopMessage.find("Writing stopped at 0014"), std::string::npos)
            << cable.name << ": " << observer.stopMessage;
        EXPECT_EQ(backups.list().size(), 1u) << cable.name;
        expectTenWordsWritten(*part, cable.name);
    }
}

// WRAL that goes out and does not come back: the stop says every word may hold the fill.
TEST(MicrowireChipChangeTest, AFillStoppedInItsWralSaysEveryWordMayHoldIt)
{
    TempFolder folder;
    auto part = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(512, 8), 5000);
    auto master = std::make_shared<SimMicrowireMaster>(part);
    Microwire93ChipAccess chip(master, Microwire93Type::byName("93C66-x8"), 5000);
    ChipSite site{chip, chip, "93C66-x8", {{folder.file("chip.lock"), "the test part"}}, {}, {}};
    ChipChange::Request request;
    request.kind = ChipChange::Kind::Fill;
    request.value = 0x00;
    request.method = ChipChange::Method::ChangedPages;
    // The probe, the read, then EWEN and WRAL.
    master->failBeforeCommand(2 + 1);
    QuietObserver observer;
    EXPECT_THROW(ChipChange(site, observer).run(request), MicrowireError);
    EXPECT_NE(observer.stopMessage.find("0000 to 01FF may hold 00"), std::string::npos) << observer.stopMessage;
}
