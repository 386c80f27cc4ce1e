#include "CliSession.h"

#include "BusTrace.h"
#include "CliOptions.h"
#include "DeviceCatalogue.h"
#include "SharedState.h"
#include "SimulatedAdapter.h"

#include <exception>

CliSession::CliSession(const CliOptions &options, std::ostream &err)
{
    const ConfigValues config = ConfigFile::load();
    PortName = config.portName;
    VersionText = config.versionText;
    const uint16_t base = options.portBase.value_or(ConfigFile::portBaseFor(config.portName));
    ConfigFile::applyPortBase(base);
    DeviceCatalogue::select(*options.device);

    if (!options.adapter && !config.unknownAdapterKind.empty() && !options.quiet)
        err << "kavlet-cli: Kavlet.INI names no known adapter ('" << config.unknownAdapterKind
            << "'); choosing automatically\n";
    std::shared_ptr<PortBackend> backend =
        chooseAdapter(options, options.adapter.value_or(config.adapterKind), base, err);
    if (!options.tracePath.empty()) {
        BusTrace::LineProbe chipSda;
        if (simulated_) {
            const std::shared_ptr<SimulatedAdapter> adapter = socket_.adapter();
            chipSda = [adapter] { return adapter->chipSda(); };
        }
        trace_ = std::make_unique<BusTrace>(options.tracePath, "kavlet-cli " KAVLET_VERSION,
                                            std::move(chipSda));
        backend = trace_->wrap(std::move(backend));
    }
    PortIO.setBackend(std::move(backend));
}

CliSession::~CliSession()
{
    // The trace's backend refers to trace_, which goes now.
    PortIO.setBackend(nullptr);
}

std::shared_ptr<PortBackend> CliSession::chooseAdapter(const CliOptions &options, AdapterKind kind,
                                                       uint16_t base, std::ostream &err)
{
    AdapterChoice choice = AdapterChooser().choose(kind, base, socket_);
    simulated_ = choice.simulated;
    if (simulated_) {
        socket_.insert(*options.device);
        if (options.adapter)
            choice.statusText = "Adapter: simulated (chosen with --adapter)";
        choice.statusText += "; its " + options.device->name + " is kept in "
                             + socket_.fileFor(*options.device).string();
    }
    if (!options.quiet)
        err << "kavlet-cli: " << choice.statusText << '\n';
    return choice.backend;
}

void CliSession::finish(bool deviceChanged)
{
    PortIO.setBackend(nullptr);
    // Both are attempted even when one fails; the first failure is the one reported.
    std::exception_ptr failure;
    try {
        if (simulated_ && deviceChanged)
            socket_.save();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (trace_)
            trace_->finish();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}
