#include "CheckCommand.h"

#include "ChipLock.h"
#include "ChipSite.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "ConnectionCheck.h"
#include "Interruption.h"
#include "ProgressLine.h"

#include <memory>
#include <optional>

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
            ConnectionCheck::identitiesFor(*options.device, session.adapter(), memory), memory,
            "the chip was not identified: " + session.unidentified(),
            [&line](const std::string &label, uint32_t total) -> OperationObserver & {
                line.begin(label, total);
                return line;
            },
            [&line] { line.end(); });
    }
    // check only reads: the simulated chip's file is left as it was.
    session.finish(false);
    for (const std::string &text : report.text(session.chipName()))
        out << text << '\n';
    return report.stable();
}
