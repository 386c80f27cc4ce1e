#include "BackupStore.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "Microwire93ChipAccess.h"
#include "MicrowireError.h"
#include "QuietObserver.h"
#include "SimMicrowireEeprom.h"
#include "SimMicrowireMaster.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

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
    ChipChange::Request request;
    request.kind = ChipChange::Kind::Write;
    request.image.assign(512, 0xA5);
    request.method = ChipChange::Method::ChangedPages;
    request.backups = &backups;
    // The probe, two reads for the backup, then EWEN, WRITE, EWDS a word: word 10's WRITE.
    master->failBeforeCommand(3 + 3 * 10 + 1);
    QuietObserver observer;
    EXPECT_THROW(ChipChange(site, observer).run(request), MicrowireError);
    EXPECT_NE(observer.stopMessage.find("93C66-x16"), std::string::npos) << observer.stopMessage;
    EXPECT_EQ(backups.list().size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(part->memory().begin(), part->memory().begin() + 20), std::vector<uint8_t>(20, 0xA5));
    EXPECT_EQ(std::vector<uint8_t>(part->memory().begin() + 20, part->memory().end()), std::vector<uint8_t>(492, 0x00));
    EXPECT_FALSE(part->writeEnabled());
}
