#include "CliSession.h"

#include "AdapterChooser.h"
#include "BusTrace.h"
#include "ChipAccess.h"
#include "CliOptions.h"
#include "DeviceCatalogue.h"
#include "FileOps.h"
#include "I2cDevMaster.h"
#include "Interruption.h"
#include "IoError.h"
#include "SharedState.h"
#include "SimulatedAdapter.h"
#include "SimulatedMicrowireSocket.h"
#include "SpiError.h"
#include "UsageError.h"

#include <exception>
#include <string>
#include <utility>
#include <vector>

CliSession::CliSession(const CliOptions &options, std::ostream &err)
{
    const ConfigValues config = ConfigFile::load();
    PortName = config.portName;
    VersionText = config.versionText;
    const uint16_t base = options.portBase.value_or(ConfigFile::portBaseFor(config.portName));
    ConfigFile::applyPortBase(base);
    device_ = options.device;
    if (device_)
        DeviceCatalogue::select(*device_);

    if (!config.problem.empty())
        throw IoError(config.problem);
    AdapterSetting setting = options.adapter.value_or(config.adapter);
    if (options.kilohertz)
        setting.kilohertz = *options.kilohertz;
    // --adapter replaces the [Adapter] section, its Socket= with it.
    const std::string socketPart = options.socketPart.value_or(options.adapter ? "" : config.socketPart);
    if (options.socketPart) {
        const std::string problem = setting.socketProblem(socketPart);
        if (!problem.empty())
            throw UsageError("--socket " + socketPart + ": " + problem);
    }
    socket_.hold(socketPart);
    // --supply, else Kavlet.INI's, which only a 93Cxx needs to be readable.
    if (device_ && device_->microwire && !options.supplyMillivolts && !config.supplyProblem.empty())
        throw IoError(config.supplyProblem);
    const unsigned supply = options.supplyMillivolts.value_or(config.microwireSupply);
    socket_.microwire()->setSupply(supply);
    chooseAdapter(options, setting, base, err);
    adapter_.supplyMillivolts = supply;
    if (!options.tracePath.empty())
        startTrace(options);
    PortIO.setBackend(trace_ ? trace_->wrap(adapter_.backend) : adapter_.backend);
    if (!device_)
        return;
    std::string note;
    chipName_ = device_->name;
    try {
        chip_ = adapter_.chipAccess(*device_, !options.byteMode && device_->pageWrites(), options.unprotect, &note);
    } catch (const SpiError &error) {
        if (options.command != CliCommand::Check)
            throw;
        unidentified_ = error.what();
        return;
    }
    if (!note.empty())
        err << "kavlet-cli: note: " << note << '\n';
    chipName_ = ChipSite::chipNameOf(*chip_, *device_);
}

void CliSession::refuseTraceOverFiles(const CliOptions &options)
{
    const std::string trace = options.tracePath == "-" ? "/dev/fd/1" : options.tracePath;
    // A device that keeps nothing is shared harmlessly.
    if (trace.empty() || FileOps::sameFile(trace, "/dev/null"))
        return;
    struct Shared {
        std::string name;
        std::string what; // what it is to this run
        bool stream;      // the trace would be mixed into it rather than replace it
    };
    std::vector<Shared> files;
    const bool readsImage = options.command == CliCommand::Write || options.command == CliCommand::Verify;
    if (options.file == "-" && readsImage) {
        // Only a trace written to a file of its own replaces the file the input came from.
        if (!FileOps::ownDescriptor(trace))
            files.push_back({"/dev/fd/0", "the standard input, where the image comes from", false});
    } else if (options.file == "-")
        files.push_back({"/dev/fd/1", "the standard output, where the image goes", true});
    else if (!options.file.empty())
        files.push_back({options.file, "'" + options.file + "', the image of this run", false});
    if (options.command == CliCommand::Dump || options.command == CliCommand::Detect
        || options.command == CliCommand::Check)
        files.push_back({"/dev/fd/1",
                         std::string("the standard output, where ")
                             + (options.command == CliCommand::Dump     ? "the dump goes"
                                : options.command == CliCommand::Detect ? "detect's report goes"
                                                                        : "check's report goes"),
                         true});
    files.push_back({ConfigFile::path(), "the settings file", false});
    if (options.device)
        files.push_back({SimulatedSocket().fileFor(*options.device).string(),
                         "where the simulated " + options.device->name + " keeps its contents", false});
    for (const Shared &file : files) {
        // Names compared by what they lead to: "-", /dev/stdout and a file the shell sent the
        // standard output to are one place.
        if (FileOps::samePlace(trace, file.name))
            throw UsageError("--trace '" + options.tracePath + "' is " + file.what + ": the trace would "
                             + (file.stream ? "be mixed into it" : "replace it")
                             + "; give the trace a name of its own");
    }
}

std::unique_ptr<ChipAccess> CliSession::fastChip() const
{
    return adapter_.chipAccess(*device_, device_->pageWrites());
}

ChipSite CliSession::site()
{
    // A SPI or Microwire memory is read the fast way already, and checked once.
    if (!reader_ && !device_->spi && !device_->microwire)
        reader_ = fastChip();
    ChipSite site{*chip_, reader_ ? *reader_ : *chip_, chipName_, ChipSite::locksFor(adapter_, socket_, *device_), {}, {}};
    if (adapter_.simulated) {
        // From here the command keeps the chip itself, when it has changed it: a failure
        // before that (a backup that cannot be made) leaves the file alone.
        keptByChange_ = true;
        site.reload = [this] { socket_.reload(); };
        site.keep = [this] { socket_.save(); };
    }
    return site;
}

std::unique_ptr<ChipLock> CliSession::holdForProbes()
{
    if (!device_)
        return nullptr;
    auto lock = std::make_unique<ChipLock>(ChipSite::locksFor(adapter_, socket_, *device_),
                                           [] { Interruption::check(); });
    if (adapter_.simulated)
        socket_.reload();
    return lock;
}

CliSession::~CliSession()
{
    // The trace's backend refers to trace_, which goes now.
    PortIO.setBackend(nullptr);
}

void CliSession::chooseAdapter(const CliOptions &options, const AdapterSetting &setting, uint16_t base,
                               std::ostream &err)
{
    adapter_ = AdapterChooser().choose(setting, base, socket_,
                                       options.adapter ? AdapterChooser::Origin::CommandLine
                                                       : AdapterChooser::Origin::Settings,
                                       AdapterChooser::WhenNoneFound::Fail);
    if (options.force) {
        if (const auto i2cDev = std::dynamic_pointer_cast<I2cDevMaster>(adapter_.master))
            i2cDev->forceDriverOwned([&err](const std::string &note) { err << "kavlet-cli: " << note << '\n'; });
    }
    std::string status = adapter_.statusText;
    if (options.device && options.device->spi && !adapter_.spiText.empty())
        status += "; " + adapter_.spiText;
    // A socket part is in the socket for detect too, which names no chip; a chip of a bus the
    // adapter lacks is refused next: no simulated one is put in for it.
    const DeviceEntry *held = options.device;
    if (!held && !socket_.heldPart().empty())
        held = DeviceCatalogue::findByName(socket_.heldPart());
    const bool reachable = held && (held->spi ? bool(adapter_.spi)
                                    : held->microwire ? bool(adapter_.microwire) : adapter_.hasI2cSide());
    if (adapter_.simulated && reachable) {
        socket_.place(*held);
        status += "; its " + (socket_.holdsFor(*held) ? socket_.heldSocket() + " holds a " + socket_.partFor(*held).name
                                                          + " (the socket setting),"
                                                    : held->name + " is")
                  + " kept in " + socket_.fileFor(*held).string();
        if (!socket_.faults().empty())
            status += "; simulated faults: " + socket_.faults();
    } else if (adapter_.simulated && !options.device) {
        status += "; its socket is empty (--device puts a simulated chip in it)";
    }
    // A machine's own I2C buses carry its memory modules' EEPROMs: the bus is named before
    // anything is written to it, however quiet the run.
    if (!options.quiet || (adapter_.sharedBus && options.writesDevice()))
        err << "kavlet-cli: " << status << '\n';
}

void CliSession::startTrace(const CliOptions &options)
{
    if (!adapter_.backend)
        throw UsageError("--trace records the bit-banged bus of the parallel port; this adapter carries whole "
                         "messages (" + adapter_.statusText + ")");
    BusTrace::LineProbe chipSda;
    if (adapter_.simulated) {
        const std::shared_ptr<SimulatedAdapter> adapter = socket_.adapter();
        chipSda = [adapter] { return adapter->chipSda(); };
    }
    trace_ = std::make_unique<BusTrace>(options.tracePath, "kavlet-cli " KAVLET_VERSION, std::move(chipSda));
}

void CliSession::finish(bool deviceChanged)
{
    PortIO.setBackend(nullptr);
    // Both are attempted even when one fails; the first failure is the one reported.
    std::exception_ptr failure;
    try {
        if (adapter_.simulated && deviceChanged && !keptByChange_)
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
