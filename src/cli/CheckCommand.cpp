#include "CheckCommand.h"

#include "AdapterChoice.h"
#include "ChipDetector.h"
#include "ChipLock.h"
#include "ChipSite.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "ConnectionCheck.h"
#include "DeviceCatalogue.h"
#include "Interruption.h"
#include "ProgressLine.h"
#include "SpiFlashType.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// chip null: a flash that could not be identified, whose ID and tables are read all the same.
std::vector<ConnectionCheck::Identity> identitiesOf(const DeviceEntry &device, CliSession &session, ChipAccess *chip)
{
    if (!device.spi)
        return ConnectionCheck::i2cEeprom(*session.master(), ChipDetector::addressesOf(*device.type), *chip);
    SpiMaster &master = session.adapter().spiSide();
    if (device.spiEeprom)
        return ConnectionCheck::spiEeprom(master, *chip);
    std::vector<uint8_t> id;
    if (device.flash && std::any_of(device.flash->jedecId.begin(), device.flash->jedecId.end(),
                                    [](uint8_t value) { return value != 0; }))
        id.assign(device.flash->jedecId.begin(), device.flash->jedecId.end());
    return ConnectionCheck::spiFlash(master, id);
}

} // namespace

bool CheckCommand::run(const CliOptions &options, std::ostream &out, std::ostream &err, bool progress)
{
    Interruption::install();
    CliSession::refuseTraceOverFiles(options);
    CliSession session(options, err);
    const bool identified = session.unidentified().empty();
    std::optional<ChipSite> site;
    if (identified)
        site.emplace(session.site());
    ChipAccess *memory = site ? &site->reader : nullptr;
    ConnectionCheck::Report report;
    {
        const std::unique_ptr<ChipLock> lock = session.holdForProbes();
        ProgressLine line(err, progress);
        report = ConnectionCheck::run(
            identitiesOf(*options.device, session, memory), memory,
            "the chip was not identified: " + session.unidentified(),
            [&line](const std::string &label, uint32_t total) -> OperationObserver & {
                line.begin(label, total);
                return line;
            },
            [&line] { line.end(); });
    }
    // check only reads: the simulated chip's file is left as it was.
    session.finish(false);
    for (const std::string &text : report.lines)
        out << text << '\n';
    if (report.stable()) {
        out << "Stable: every read of the " << session.chipName() << " agreed.\n";
        return true;
    }
    for (const std::string &finding : report.findings)
        out << "Unstable: " << finding << ".\n";
    return false;
}
