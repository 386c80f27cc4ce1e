#pragma once

#include "BackupStore.h"
#include "ChipChange.h"
#include "ChipSite.h"
#include "QuietChange.h"
#include "RandomBytes.h"
#include "SimSpiFlash.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"
#include "UsbBulkPipe.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// One guarded write of an image onto a simulated flash behind a USB adapter's model, timed on
// the model's clock, for the SPI change benchmarks.
namespace SpiChangeRun {

using ::randomBytes;

struct Run {
    double seconds;
    unsigned programs;
    unsigned erases;
    bool verified;
};

// The flash holds what it holds; master drives it through device.
inline Run write(const std::shared_ptr<SpiMaster> &master, const UsbBulkPipe &device, SimSpiFlash &flash,
                 const std::string &name, const std::vector<uint8_t> &image, const std::filesystem::path &folder)
{
    const SpiFlashIdentity identity = SpiFlashIdentity::identify(*master, name);
    SpiFlashChipAccess chip(master, identity.type());
    BackupStore backups((folder / "backups").string());
    ChipSite site{chip, chip, name, {{(folder / "chip.lock").string(), "the bench chip"}}, {}, {}};
    ChipChange::Request request;
    request.image = image;
    request.method = ChipChange::Method::ChangedPages;
    request.backups = &backups;
    QuietChange quiet;
    const unsigned programs = flash.programs(), erases = flash.erases();
    const auto start = device.elapsed();
    const ChipChange::Outcome outcome = ChipChange(site, quiet).run(request);
    return {std::chrono::duration<double>(device.elapsed() - start).count(), flash.programs() - programs,
            flash.erases() - erases, outcome.verify.ok() && flash.memory() == image};
}

inline bool report(const char *what, const Run &run, double expected, double goal)
{
    const double ratio = run.seconds / expected;
    const bool met = run.verified && ratio <= goal;
    std::printf("%-28s %7.1f s on the model's clock, expected %7.1f s: %.3f (goal %.2f), %u page programs, "
                "%u erases%s\n",
                what, run.seconds, expected, ratio, goal, run.programs, run.erases,
                run.verified ? "" : ", NOT VERIFIED");
    return met;
}

} // namespace SpiChangeRun
