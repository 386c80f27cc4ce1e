// Times a write through the guarded change on three adapters: the bit-banged simulated adapter
// (24C16) and the message-level models of /dev/i2c-N and the CH341A (24C256, 100 kHz), each on
// its model's own clock, so other processes on the machine do not count. A random image onto a random chip should cost a read for the
// backup, a second read of the pages it changes (here all), a page write per page (write cycle
// and wire time) and the read-back; the same image with one byte changed two reads, its page
// read again and one page written. Prints the ratios and the page and transfer counts.
#include "BackupStore.h"
#include "BitBangMaster.h"
#include "Ch341aI2cMaster.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "EepromChipAccess.h"
#include "QuietChange.h"
#include "RandomBytes.h"
#include "SharedState.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimI2cDevMaster.h"
#include "SimulatedAdapter.h"
#include "SimulatedSocket.h"
#include "TPORT.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kGoal = 1.15;

// One adapter with a chip on it: how to reach it, its clock, and its transfer counts.
struct Setup {
    std::string name;
    SimChip *chip;
    std::shared_ptr<I2cMaster> master;
    std::function<double()> seconds;
    std::function<std::string()> transfers;
};

bool measure(Setup &setup, const std::string &folder)
{
    const EepromType &type = EepromTypes::byName(setup.chip->name());
    const std::vector<uint8_t> before = randomBytes(type.size, 1);
    for (size_t i = 0; i < before.size(); ++i)
        setup.chip->setByte(i, before[i]);
    EepromChipAccess chip(setup.master, type, EepromChipAccess::Mode::Fast);
    QuietChange quiet;
    double start = setup.seconds();
    DeviceEngine::readDevice(chip, quiet, [](uint8_t) {});
    const double read = setup.seconds() - start;
    // A page's wire time: its bits at the rate the full read moved them (a read is almost all
    // data bits), so no wait of the protocol's or the adapter's counts as wire time.
    const double bitTime = read / (static_cast<double>(type.size) * 9);
    const double pageWire = static_cast<double>(1 + type.addressBytes + type.pageSize) * 9 * bitTime;

    BackupStore backups(folder + "/backups");
    ChipSite site{chip, chip, type.name, {{folder + "/" + setup.name + ".lock", setup.name}}, {}, {}};
    ChipChange::Request request;
    request.image = randomBytes(type.size, 2);
    request.method = ChipChange::Method::ChangedPages;
    request.backups = &backups;
    const double cycle = std::chrono::duration<double>(setup.chip->writeCycle()).count();

    start = setup.seconds();
    const ChipChange::Outcome full = ChipChange(site, quiet).run(request);
    const double fullTime = setup.seconds() - start;
    // The pages a change writes are read a second time before it.
    const auto confirmation = [read](const ChipChange::Outcome &outcome) {
        return read * outcome.pagesWritten / outcome.pages;
    };
    const double fullReference = 2 * read + confirmation(full) + full.pagesWritten * (cycle + pageWire);
    const std::string fullTransfers = setup.transfers();

    request.image[type.size / 3] ^= 0x01;
    start = setup.seconds();
    const ChipChange::Outcome one = ChipChange(site, quiet).run(request);
    const double oneTime = setup.seconds() - start;
    const double oneReference = 2 * read + confirmation(one) + one.pagesWritten * (cycle + pageWire);

    const bool right = full.verify.ok() && one.verify.ok() && setup.chip->memory() == request.image;
    const double fullRatio = fullTime / fullReference;
    const double oneRatio = oneTime / oneReference;
    std::printf("%s, %s: full read %.3f s, a page on the wire %.5f s, write cycle %.4f s\n", setup.name.c_str(),
                type.name.c_str(), read, pageWire, cycle);
    std::printf("  random image: %u of %u pages in %.3f s, %.3f of its reference (goal <= %.2f) %s; %s\n",
                full.pagesWritten, full.pages, fullTime, fullRatio, kGoal, fullRatio <= kGoal ? "met" : "MISSED",
                fullTransfers.c_str());
    std::printf("  one byte changed: %u of %u pages in %.3f s, %.3f of its reference (goal <= %.2f) %s; %s\n",
                one.pagesWritten, one.pages, oneTime, oneRatio, kGoal, oneRatio <= kGoal ? "met" : "MISSED",
                setup.transfers().c_str());
    if (!right)
        std::printf("  THE CHIP DOES NOT HOLD THE IMAGE\n");
    return right && fullRatio <= kGoal && oneRatio <= kGoal && one.pagesWritten == 1;
}

} // namespace

int main()
{
    char folderName[] = "/tmp/kavlet-bench-XXXXXX";
    if (!::mkdtemp(folderName))
        return 1;
    const std::string folder = folderName;
    bool met = true;

    {
        auto adapter = std::make_shared<SimulatedAdapter>(0x378);
        SimChip *chip = adapter->insertChip("24C16");
        PortIO.setBackend(adapter);
        DataPort = 0x378;
        StatusPort = 0x379;
        ControlPort = 0x37A;
        DeviceCatalogue::select(*DeviceCatalogue::findByName("24C16"));
        auto master = std::make_shared<BitBangMaster>();
        const std::shared_ptr<SimByteBus> bus = adapter->bus();
        Setup setup{"simulated adapter", chip, master, [bus] { return bus->nowUs() / 1e6; },
                    [master] { return std::to_string(master->lineChanges()) + " line changes so far"; }};
        met = measure(setup, folder) && met;
        PortIO.setBackend(nullptr);
    }
    const DeviceEntry &entry = *DeviceCatalogue::findByName("24C256");
    {
        SimulatedSocket socket(folder + "/i2c-dev");
        SimChip &chip = socket.insert(entry);
        auto master = std::dynamic_pointer_cast<SimI2cDevMaster>(socket.i2cDevMaster());
        master->kernel().setRecording(true);
        const std::shared_ptr<SimByteBus> bus = socket.bus();
        Setup setup{"i2c-dev model", &chip, master, [bus] { return bus->nowUs() / 1e6; },
                    [master] { return std::to_string(master->kernel().requests().size()) + " I2C_RDWR requests so far"; }};
        met = measure(setup, folder) && met;
    }
    {
        SimulatedSocket socket(folder + "/ch341a");
        SimChip &chip = socket.insert(entry);
        SimCh341a::Options usb;
        usb.transferLatency = std::chrono::milliseconds(1);
        auto far = std::make_shared<SimCh341a>(socket.bus(), usb);
        auto master = std::make_shared<Ch341aI2cMaster>(far, Ch341aI2cMaster::speedFor(100));
        const std::shared_ptr<SimByteBus> bus = socket.bus();
        Setup setup{"CH341A model (one answer held, 1 ms a USB transfer)", &chip, master, [bus] { return bus->nowUs() / 1e6; },
                    [far] {
                        return std::to_string(far->outPackets()) + " OUT packets, " + std::to_string(far->inTransfers())
                               + " IN transfers so far";
                    }};
        met = measure(setup, folder) && met;
    }
    std::filesystem::remove_all(folder);
    return met ? 0 : 2;
}
