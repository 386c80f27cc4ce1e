// The guarded change over the CH347 model: a board pulled half way through the page programs
// ends the change with a SpiError that names the remedy, the stop report says what the chip holds
// now, and the backup taken before the first change is whole.
#include "BackupStore.h"
#include "Ch347SpiMaster.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "OperationObserver.h"
#include "SimByteBus.h"
#include "SimCh347.h"
#include "SimSpiFlash.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace {

using ::testing::HasSubstr;

class StopReport : public ChipChange::Observer, public OperationObserver {
public:
    std::string stop;
    // The OUT packets sent when each pass began, by its label.
    std::function<unsigned()> packets;
    std::map<std::string, unsigned> passStarts;

    OperationObserver &beginPass(ChipChange::Pass, const std::string &label, uint32_t) override
    {
        if (packets)
            passStarts[label] = packets();
        return *this;
    }
    void endPass(ChipChange::Pass) override {}
    void backupSaved(const std::string &, const std::vector<uint8_t> &) override {}
    void stopped(const std::string &message) override { stop += message; }
    void waiting() override {}
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

// A W25Q32 holding old data behind the CH347 model; unplugAfter: OUT packets until the cable
// comes out (none: it stays in). Returns the OUT packets the change took.
unsigned writeThrough(SimSpiFlash &flash, const std::vector<uint8_t> &image, const std::filesystem::path &folder,
                      StopReport &report, unsigned unplugAfter = ~0u)
{
    std::filesystem::create_directories(folder);
    auto device = std::make_shared<SimCh347>(std::make_shared<SimByteBus>());
    device->spi().insert(std::shared_ptr<SimSpiTarget>(&flash, [](SimSpiTarget *) {}));
    auto master = std::make_shared<Ch347SpiMaster>(device, Ch347Usb::Model::T, 0);
    SpiFlashChipAccess chip(master, SpiFlashIdentity::identify(*master, "W25Q32").type());
    BackupStore backups((folder / "backups").string());
    ChipSite site{chip, chip, "W25Q32", {{(folder / "chip.lock").string(), "the test chip"}}, {}, {}};
    ChipChange::Request request;
    request.image = image;
    request.method = ChipChange::Method::ChangedPages;
    request.backups = &backups;
    const unsigned before = device->outPackets();
    report.packets = [&device, before] { return device->outPackets() - before; };
    device->unplugAfter(unplugAfter);
    ChipChange(site, report).run(request);
    return device->outPackets() - before;
}

} // namespace

TEST(Ch347ChangeTest, ABoardPulledHalfWayEndsTheChangeWithWhatTheChipHoldsAndAWholeBackup)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kavlet-ch347-change-test";
    std::filesystem::remove_all(folder);
    const std::vector<uint8_t> old = TestFiles::randomImage(4u << 20, 1);
    const std::vector<uint8_t> image(64u << 10, 0x00);
    auto twin = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    twin->memory() = old;
    StopReport quiet;
    writeThrough(*twin, image, folder / "twin", quiet);
    ASSERT_TRUE(std::equal(image.begin(), image.end(), twin->memory().begin()));
    // Half way between the first page program and the read-back, as the twin's run shows them.
    ASSERT_EQ(quiet.passStarts.count("Writing"), 1u);
    const unsigned halfWay = (quiet.passStarts["Writing"] + quiet.passStarts["Reading back"]) / 2;

    auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
    flash->memory() = old;
    StopReport report;
    try {
        writeThrough(*flash, image, folder / "pulled", report, halfWay);
        ADD_FAILURE() << "the change went through";
    } catch (const SpiError &error) {
        EXPECT_THAT(error.what(), HasSubstr("CH347T at simulated USB was unplugged"));
        EXPECT_THAT(error.what(), HasSubstr("plug it in again"));
    }
    EXPECT_THAT(report.stop, HasSubstr("W25Q32")) << report.stop;
    EXPECT_GT(flash->programs(), 0u) << "pulled during the page programs";
    EXPECT_LT(flash->programs(), 256u);
    const BackupStore backups((folder / "pulled" / "backups").string());
    ASSERT_EQ(backups.list().size(), 1u);
    std::ifstream file(backups.list()[0].path, std::ios::binary);
    const std::vector<uint8_t> kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(kept == old) << "the backup is the chip as it was";
    std::filesystem::remove_all(folder);
}
