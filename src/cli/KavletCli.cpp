#include "KavletCli.h"

#include "CliOptions.h"
#include "AdapterChooser.h"
#include "BackupStore.h"
#include "ChipDetector.h"
#include "CliSession.h"
#include "DetectReport.h"
#include "DeviceCatalogue.h"
#include "DeviceCommands.h"
#include "HexDigits.h"
#include "I2cMaster.h"
#include "Interruption.h"
#include "UsageError.h"

#include <cstdio>
#include <exception>

int KavletCli::run(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err,
                   bool errIsTerminal)
{
    try {
        const CliOptions options = CliOptions::parse(arguments);
        switch (options.command) {
        case CliCommand::Help:
            printHelp(out);
            return Done;
        case CliCommand::Version:
            out << "kavlet-cli " KAVLET_VERSION "\n";
            return Done;
        case CliCommand::Devices:
            printDevices(out);
            return Done;
        case CliCommand::Adapters:
            printAdapters(out);
            return Done;
        case CliCommand::Backups:
            printBackups(out, err, options.quiet);
            return Done;
        case CliCommand::Detect:
            return detect(options, out, err);
        default:
            return runOnDevice(options, out, err, errIsTerminal);
        }
    } catch (const UsageError &error) {
        err << "kavlet-cli: " << error.what() << "\ntry 'kavlet-cli --help'\n";
        return WrongUsage;
    } catch (const Interruption::Interrupted &) {
        err << "kavlet-cli: interrupted\n";
        return Interrupted;
    } catch (const std::exception &error) {
        // IoError and PortError carry the system's reason and the remedy in their message.
        err << "kavlet-cli: " << error.what() << '\n';
        return Failed;
    }
}

int KavletCli::runOnDevice(const CliOptions &options, std::ostream &out, std::ostream &err,
                           bool errIsTerminal)
{
    Interruption::install();
    DeviceCommands commands(options, out, err, errIsTerminal && !options.quiet);
    CliSession session(options, err);
    DeviceCommands::Status status;
    try {
        status = commands.run(session);
    } catch (...) {
        // A chip changed half way is still changed; what is kept of the run is worth having.
        try {
            session.finish(options.writesDevice());
        } catch (const std::exception &error) {
            err << "kavlet-cli: " << error.what() << '\n';
        }
        throw;
    }
    session.finish(options.writesDevice());
    return status;
}

int KavletCli::detect(const CliOptions &options, std::ostream &out, std::ostream &err)
{
    Interruption::install();
    CliSession session(options, err);
    const ChipDetection detection = ChipDetector(*session.master()).detect();
    // The simulated chip is kept as the probes left it, so anything they changed would show.
    session.finish(true);
    DetectReport::print(out, detection);
    return Done;
}

void KavletCli::printDevices(std::ostream &out)
{
    out << "Name       Bytes  Page  Address bytes  Write cycle  Family\n";
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        const EepromType &type = *entry.type;
        char line[96];
        std::snprintf(line, sizeof line, "%-8s  %6u  %4u  %13u  %8.0f ms  %s%s\n", entry.name.c_str(), type.size,
                      type.pageWrites() ? type.pageSize : 1u, type.addressBytes, type.writeCycle.count() / 1000.0,
                      type.family == EepromFamily::Sda ? "SDA" : "24C", type.alias ? (std::string(", also sold as ") + type.alias).c_str() : "");
        out << line;
    }
}

void KavletCli::printAdapters(std::ostream &out)
{
    for (const AdapterListing &adapter : AdapterChooser().list())
        out << "--adapter " << adapter.setting.text() << "\n    " << adapter.description << '\n';
}

void KavletCli::printBackups(std::ostream &out, std::ostream &err, bool quiet)
{
    const BackupStore store;
    const std::vector<BackupEntry> entries = store.list();
    if (!quiet)
        err << "kavlet-cli: " << (entries.empty() ? "no backups in " : "backups in ") << store.folder()
            << (entries.empty() ? "\n" : ", newest first\n");
    if (entries.empty())
        return;
    out << "File                                      Chip     Made                    Bytes  CRC-32\n";
    for (const BackupEntry &entry : entries) {
        char line[160];
        std::snprintf(line, sizeof line, "%-40s  %-7s  %s  %7llu  %s", entry.fileName.c_str(), entry.chipName.c_str(),
                      entry.time.c_str(), static_cast<unsigned long long>(entry.size), hexDigits(entry.crc, 8).c_str());
        out << line;
        if (entry.crc != entry.namedCrc)
            out << "  changed since: made with " << hexDigits(entry.namedCrc, 8);
        out << '\n';
    }
}

void KavletCli::printHelp(std::ostream &out)
{
    out << "Usage: kavlet-cli [OPTIONS] COMMAND\n"
           "Reads, writes and erases serial EEPROMs on a parallel-port two-wire adapter.\n"
           "\n"
           "Commands:\n"
           "  read FILE      copy the whole chip into FILE (exactly the chip's size)\n"
           "  write FILE     erase the chip, write FILE into it, read it back and verify;\n"
           "                 FILE itself is never changed\n"
           "  verify FILE    compare the chip with FILE without writing anything\n"
           "  erase          set every cell to FF, then verify\n"
           "  fill 00|FF     set every cell to 00 or FF, then verify\n"
           "  dump           print the chip's contents, 16 bytes a row\n"
           "  devices        list the chip types\n"
           "\n"
           "Options:\n"
           "  --device NAME  the chip type (see 'devices'); needed by every chip command\n"
           "  --port PORT    Port1, Port2, Port3, 0x378, 0x278 or 0x3BC\n"
           "                 (default: the port set in the window, kept in Kavlet.INI)\n"
           "  --adapter KIND auto, ppdev, direct or simulator (default: as the window chooses)\n"
           "  --trace FILE   record SCL and SDA of the whole run as a Value Change Dump (.vcd)\n"
           "  --quiet, -q    print nothing but errors and the data asked for\n"
           "  --help, -h     show this text\n"
           "  --version      show the version\n"
           "\n"
           "Exit status: 0 done, 1 the chip differs from what it should hold,\n"
           "2 wrong usage, 3 the port or a file failed, 130 interrupted.\n"
           "\n"
           "Example: kavlet-cli --device 24C16 read chip.bin\n";
}
