#include "KavletCli.h"

#include "CliOptions.h"
#include "AdapterChooser.h"
#include "BackupStore.h"
#include "CheckCommand.h"
#include "ChipDetector.h"
#include "ChipList.h"
#include "ChipListError.h"
#include "CliSession.h"
#include "DetectReport.h"
#include "DeviceCatalogue.h"
#include "DeviceCommands.h"
#include "FileOps.h"
#include "HexDigits.h"
#include "ImageFile.h"
#include "Interruption.h"
#include "IoError.h"
#include "Microwire93Detector.h"
#include "NoBusSideError.h"
#include "OutputStreamBuffer.h"
#include "SelfTestCommand.h"
#include "SpiDetectReport.h"
#include "Spi25Type.h"
#include "SpiFlashType.h"
#include "UnstableReadError.h"
#include "UsageError.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <iostream>
#include <unistd.h>

int KavletCli::runOnStandardStreams(const std::vector<std::string> &arguments)
{
    // Data printed to the standard output is checked like a file: a full disk, /dev/full or a
    // closed stream is a failure, never a quiet success. So is a reader that went away (| head,
    // a tee that died): without SIGPIPE the write fails and says so, and a chip's change is not
    // cut off half way with no report.
    ::signal(SIGPIPE, SIG_IGN);
    try {
        ChipList::load();
    } catch (const ChipListError &error) {
        std::cerr << "kavlet-cli: " << error.what() << '\n';
        return WrongUsage;
    }
    OutputStreamBuffer buffer("-");
    std::ostream out(&buffer);
    out.exceptions(std::ios::badbit);
    const int status = run(arguments, out, std::cerr, ::isatty(STDERR_FILENO) != 0);
    try {
        buffer.finish();
    } catch (const IoError &error) {
        std::cerr << "kavlet-cli: " << error.what() << '\n';
        return Failed;
    }
    return status;
}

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
            if (options.selfTest)
                SelfTestCommand::run(options, out, err);
            else
                printAdapters(out);
            return Done;
        case CliCommand::Backups:
            return printBackups(out, err, options.quiet);
        case CliCommand::Detect:
            return detect(options, out, err);
        case CliCommand::Check:
            return CheckCommand::run(options, out, err, errIsTerminal && !options.quiet)
                       ? Done
                       : Differences;
        default:
            return runOnDevice(options, out, err, errIsTerminal);
        }
    } catch (const UsageError &error) {
        err << "kavlet-cli: " << error.what() << "\ntry 'kavlet-cli --help'\n";
        return WrongUsage;
    } catch (const NoBusSideError &error) {
        // A chip or a bus asked of an adapter without it: the message names the adapters that have it.
        err << "kavlet-cli: " << error.what() << '\n';
        return WrongUsage;
    } catch (const UnstableReadError &error) {
        // The chip did not read the same twice: what it holds is not what it should be known to hold.
        err << "kavlet-cli: " << error.what() << '\n';
        return Differences;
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
    CliSession::refuseTraceOverFiles(options);
    sayHowToEndTypedInput(options, err);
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

void KavletCli::sayHowToEndTypedInput(const CliOptions &options, std::ostream &err)
{
    const bool readsImage = options.command == CliCommand::Write || options.command == CliCommand::Verify;
    const bool fromStdin = options.file == "-" || FileOps::ownDescriptor(options.file) == STDIN_FILENO;
    if (!readsImage || !fromStdin || !::isatty(STDIN_FILENO))
        return;
    // "-" is read as records unless raw is chosen; /dev/stdin and the like go by their suffix.
    const bool raw = options.file == "-" ? options.format == ImageFormat::Raw
                                         : ImageFile::formatOf(options.file, options.format) == ImageFormat::Raw;
    if (raw)
        throw UsageError("the standard input is a terminal, and a raw image cannot be typed: name the file, or "
                         "send it in (kavlet-cli ... " + std::string(options.command == CliCommand::Write ? "write" : "verify")
                         + " - < image.bin)");
    err << "kavlet-cli: reading the image's records from the terminal: paste them, then press Ctrl-D at the start "
           "of a line (Ctrl-C stops)\n";
}

int KavletCli::detect(const CliOptions &options, std::ostream &out, std::ostream &err)
{
    Interruption::install();
    CliSession::refuseTraceOverFiles(options);
    CliSession session(options, err);
    const std::unique_ptr<ChipLock> lock = session.holdForProbes();
    const AdapterChoice &adapter = session.adapter();
    // A 93xx part sits on the SPI side's pins with chip select the other way up: only when asked.
    const bool microwire = options.bus == "microwire";
    const bool i2c = !options.bus && adapter.hasI2cSide();
    const bool spi = options.bus == "spi" || (!options.bus && adapter.spi);
    if (options.bus == "i2c")
        adapter.requireI2cSide();
    std::optional<ChipDetection> detection;
    if (i2c || options.bus == "i2c")
        detection = ChipDetector(*session.master()).detect();
    if (spi) {
        std::string note;
        SpiMaster &side = adapter.settledSpiSide(&note);
        if (!note.empty())
            err << "kavlet-cli: note: " << note << '\n';
        SpiDetectReport::print(out, side);
    }
    if (microwire) {
        adapter.requireMicrowireSide();
        out << Microwire93Detector::describe(Microwire93Detector::detect(*adapter.microwire)) << '\n';
    }
    // detect only reads: the simulated chip's file is left as it was, and may be read-only.
    session.finish(false);
    if (detection)
        DetectReport::print(out, *detection);
    return Done;
}

void KavletCli::printDevices(std::ostream &out)
{
    out << "Name        Bytes  Page  Address bytes  Write cycle  Family  Blocks at\n";
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        if (!entry.type)
            continue;
        const EepromType &type = *entry.type;
        char line[96];
        std::snprintf(line, sizeof line, "%-9s  %6u  %4u  %13u  %8.0f ms  %-6s ", entry.name.c_str(), type.size,
                      type.pageWrites() ? type.pageSize : 1u, type.addressBytes, type.writeCycle.count() / 1000.0,
                      type.family == EepromFamily::Sda ? "SDA" : "24C");
        out << line;
        for (const uint8_t address : ChipDetector::addressesOf(type))
            out << " 0x" << hexDigits(address, 2);
        for (std::size_t i = 0; i < type.aliases.size(); ++i)
            out << (i == 0 ? "; also sold as " : ", ") << type.aliases[i];
        out << "\n           " << entry.origin() << '\n';
    }
    printSpiDevices(out);
    printMicrowireDevices(out);
}

void KavletCli::printMicrowireDevices(std::ostream &out)
{
    out << "\nMicrowire: 93Cxx (any maker's name: 93LC46B, AT93C66, M93C86; a part with an ORG pin takes "
           "--org 8|16)";
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        if (!entry.microwire)
            continue;
        const Microwire93Type &type = *entry.microwire;
        char line[128];
        std::snprintf(line, sizeof line, "\n  %-10s %5u bytes, %2u-bit words, %2u address bits, write cycle %lld ms",
                      entry.name.c_str(), type.size, type.wordBits, type.addressBits,
                      static_cast<long long>(std::chrono::ceil<std::chrono::milliseconds>(type.writeCycle).count()));
        out << line;
    }
    out << '\n';
}

void KavletCli::printSpiDevices(std::ostream &out)
{
    for (const std::string &family : DeviceCatalogue::spiFamilies()) {
        std::string parts;
        for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
            if (entry.spi && entry.family == family)
                parts += "\n  " + spiLine(entry) + (entry.origin().empty() ? "" : "\n      " + entry.origin());
        }
        if (!parts.empty())
            out << "\nSPI: " << family << parts << '\n';
    }
}

std::string KavletCli::spiLine(const DeviceEntry &entry)
{
    char line[160];
    if (entry.spiEeprom) {
        const Spi25Type &type = *entry.spiEeprom;
        std::snprintf(line, sizeof line, "%-12s %8u bytes, %3u-byte pages, %u-byte addresses, write cycle %lld ms",
                      entry.name.c_str(), type.size, type.pageSize, type.addressBytes,
                      static_cast<long long>(type.writeCycle().count()));
    } else if (entry.flash && entry.flash->size) {
        const SpiFlashType &type = *entry.flash;
        std::snprintf(line, sizeof line, "%-12s %8u bytes, %3u-byte pages, JEDEC ID %s", entry.name.c_str(), type.size,
                      type.pageSize, type.jedecIdText().c_str());
    } else if (entry.flash) {
        std::snprintf(line, sizeof line, "%-12s JEDEC ID %s, size and erase types from its SFDP table",
                      entry.name.c_str(), entry.flash->jedecIdText().c_str());
    } else {
        std::snprintf(line, sizeof line, "%-12s any flash that describes itself by SFDP (JESD216)", entry.name.c_str());
    }
    std::string text = line;
    if (entry.flash && !entry.flash->reachText().empty())
        text += "; " + entry.flash->reachText();
    if (entry.flash && !entry.flash->changesRefused.empty())
        text += "; read only";
    if (entry.spiEeprom) {
        const std::vector<std::string> &aliases = entry.spiEeprom->aliases;
        for (std::size_t i = 0; i < aliases.size(); ++i)
            text += (i == 0 ? "; also sold as " : ", ") + aliases[i];
    }
    return text;
}

void KavletCli::printAdapters(std::ostream &out)
{
    for (const AdapterListing &adapter : AdapterChooser().list())
        out << "--adapter " << adapter.setting.text() << "\n    " << adapter.description << '\n';
}

int KavletCli::printBackups(std::ostream &out, std::ostream &err, bool quiet)
{
    const BackupStore store;
    const std::vector<BackupEntry> entries = store.list();
    if (!quiet)
        err << "kavlet-cli: " << (entries.empty() ? "no backups in " : "backups in ") << store.folder()
            << (entries.empty() ? "\n" : ", newest first\n");
    if (entries.empty())
        return Done;
    out << "File                                      Chip     Made                    Bytes  CRC-32\n";
    int status = Done;
    for (const BackupEntry &entry : entries) {
        const bool readable = entry.problem.empty();
        char line[160];
        std::snprintf(line, sizeof line, "%-40s  %-7s  %s  %7llu  %s", entry.fileName.c_str(), entry.chipName.c_str(),
                      entry.time.c_str(), static_cast<unsigned long long>(entry.size),
                      readable ? hexDigits(entry.crc, 8).c_str() : "unreadable");
        out << line;
        if (readable && entry.crc != entry.namedCrc)
            out << "  changed since: made with " << hexDigits(entry.namedCrc, 8);
        out << '\n';
        if (!readable) {
            err << "kavlet-cli: " << entry.problem << '\n';
            status = Failed;
        }
    }
    return status;
}

void KavletCli::printHelp(std::ostream &out)
{
    out << "Usage: kavlet-cli [OPTIONS] COMMAND\n"
           "Reads, writes and erases serial EEPROMs on a parallel-port two-wire adapter,\n"
           "a CH341A USB adapter or a Linux I2C bus, and SPI memories (25xx EEPROMs, SPI NOR\n"
           "flash) on the CH341A's SPI side or a Linux SPI bus.\n"
           "\n"
           "Commands:\n"
           "  read FILE      copy the whole chip into FILE (exactly the chip's size); the\n"
           "                 chip is read twice and FILE written only when the reads agree\n"
           "  write FILE     write the pages that differ from FILE (byte mode: erase, then\n"
           "                 every byte), read the chip back and verify; past the end of a\n"
           "                 shorter FILE the chip is set to FF; FILE itself is never changed\n"
           "  verify FILE    compare the chip with FILE without writing anything\n"
           "                 (write and verify refuse an empty FILE, or one longer than the chip)\n"
           "  erase          set every cell to FF, then verify\n"
           "  fill 00|FF     set every cell to 00 or FF, then verify\n"
           "  dump           print the chip's contents, 16 bytes a row\n"
           "  detect         say which addresses answer on the bus (0x50-0x57), how many\n"
           "                 address bytes and how many bytes the chip has, and which types\n"
           "                 fit; on a SPI side the flash's JEDEC ID and maker, its SFDP\n"
           "                 table (size, page, erase types) and status register; an\n"
           "                 adapter with both buses reports both; reads only, needs no\n"
           "                 --device\n"
           "  check          whether the connection to the chip can be trusted, without\n"
           "                 writing: what identifies it (SPI: JEDEC ID, SFDP, status\n"
           "                 register; I2C: which addresses acknowledge, the first bytes)\n"
           "                 read 5 times, a spread of its memory twice; names what flips\n"
           "                 and where, and the likely cause; exit 0 only when stable\n"
           "  devices        list the chip types, the SPI ones by family\n"
           "  adapters       list the adapters this machine has, as --adapter names them\n"
           "  adapters --self-test\n"
           "                 measure what the CH341A's documents leave open (its SPI byte\n"
           "                 time, how many answers it holds) with no chip selected; on the\n"
           "                 one CH341A plugged in unless --adapter names one\n"
           "  backups        list the backups, newest first: file, chip, time, size, CRC-32\n"
           "\n"
           "FILE is raw (byte N is address N), Intel HEX (.hex .ihx .ihex) or S-record\n"
           "(.srec .s19 .s28 .s37 .mot), by its suffix; a file named raw whose text is\n"
           "records is refused unless --format says which it is. '-' is the standard input\n"
           "(HEX or S-records by its text, else raw) or output (raw). .s28 and .s37 files\n"
           "are written with S2 and S3 records.\n"
           "read and verify print the size and CRC-32 of what the chip holds.\n"
           "\n"
           "Before write, erase or fill change the chip, its contents are kept in\n"
           "$XDG_DATA_HOME/kavlet/backups (else ~/.local/share/kavlet/backups), named by\n"
           "chip, local time and CRC-32, e.g. 24C16-20261216-141502-1A2B3C4D.bin.\n"
           "The same contents are kept once, each chip type's oldest and newest backups\n"
           "always, and the others newest first while all of them fit in 64 MB.\n"
           "To put one back, write it like any other file; a backup of another chip type,\n"
           "or one changed since it was made, is refused.\n"
           "\n"
           "Options:\n"
           "  --device NAME  the chip type (see 'devices'); needed by every chip command;\n"
           "                 with detect on a simulator, the chip in the simulated socket;\n"
           "                 a SPI memory (W25Q32, 25LC256 ...) goes on the SPI side, and\n"
           "                 spi-flash is any flash that describes itself by SFDP (or\n"
           "                 that the chip table knows by its JEDEC ID); a 93Cxx (93C66,\n"
           "                 93LC46B, AT93C86 ...) goes on the Microwire side, a CH341A's\n"
           "                 93xx adapter or a Linux SPI bus\n"
           "  --org 8|16     a 93Cxx's organisation, as its ORG pin is set (or 93C66-x16)\n"
           "  --supply VOLTS the 93Cxx's supply (default 3.3); from 4.5 V an erase is one\n"
           "                 ERAL, below that every word is written\n"
           "  --swap-bytes   a 16-bit 93Cxx's image with each word low byte first, not as\n"
           "                 the part sends it (high byte first)\n"
           "  --port PORT    Port1, Port2, Port3, 0x378, 0x278 or 0x3BC\n"
           "                 (default: the port set in the window, kept in Kavlet.INI)\n"
           "  --adapter KIND auto, ppdev, direct, ch341, ch341:LOCATION, ch347,\n"
           "                 ch347:LOCATION, i2c-dev:N, spidev:B.C, serprog:PATH[:BAUD],\n"
           "                 serprog:tcp:HOST:PORT, ftdi[:SERIAL|:LOCATION][:A-D][:csN]\n"
           "                 (an FT232H, FT2232H or FT4232H channel, chip select on ADBUS3\n"
           "                 unless :cs4 to :cs7), simulator, simulator:ch341,\n"
           "                 simulator:ch347, simulator:i2c-dev, simulator:spidev,\n"
           "                 simulator:serprog or simulator:ftdi (default: Kind in\n"
           "                 Kavlet.INI, else auto: the parallel port, else the one CH341A\n"
           "                 or CH347; never a system bus, an FTDI board, a serprog board\n"
           "                 nor the simulator unless named; see 'adapters')\n"
           "  --speed KHZ    the clock asked for (default: Speed in Kavlet.INI): the adapter\n"
           "                 runs the fastest it has at or below it and says which. CH341A\n"
           "                 I2C 20, 100 (default), 400, 750; CH347 I2C the same and 50, 200,\n"
           "                 1000 on recent firmware, CH347 SPI 60000 / 2^n down to 468\n"
           "                 (default: the fastest that reads stably); FTDI SPI 30000 / n\n"
           "                 (default as the CH347's), I2C up to 1000 (default 100); a\n"
           "                 Linux SPI bus the clock asked (default 1000; the driver caps it)\n"
           "  --bus i2c|spi|microwire\n"
           "                 detect on one bus of the adapter; a 93Cxx only when asked\n"
           "  --socket PART  simulators only: the simulated socket of the part's bus holds\n"
           "                 that part of the chip list whatever --device names, to try a\n"
           "                 wrong chip; refused where the simulator lacks that bus\n"
           "                 (default: Socket in Kavlet.INI, else the part named)\n"
           "  --unprotect    write, erase or fill a SPI memory whose blocks are protected:\n"
           "                 the protection is lifted for the run and put back after\n"
           "  --byte-mode    random reads and single-byte writes, not the sequential reads\n"
           "                 and page writes the 24C family takes by default\n"
           "  --format FMT   raw, ihex or srec for FILE, whatever its suffix\n"
           "  --no-backup    change the chip without keeping a backup first\n"
           "  --force        use a chip at an address a kernel driver owns (at24, ee1004), for this run\n"
           "  --all-pages    write every page, not only those that differ from the chip\n"
           "  --once         read the chip once; by default read reads it twice and writes\n"
           "                 FILE only when both reads agree\n"
           "  --trace FILE   record SCL and SDA of the whole run as a Value Change Dump (.vcd);\n"
           "                 never onto a file or stream the run reads or writes\n"
           "  --quiet, -q    print nothing but errors and the data asked for\n"
           "  --help, -h     show this text\n"
           "  --version      show the version\n"
           "\n"
           "Before write, erase or fill change a byte, the blocks they change are read\n"
           "again and compared with the backup; when the reads disagree (a bad contact,\n"
           "the chip's power, a board that uses the bus) nothing is changed.\n"
           "\n"
           "Exit status: 0 done, 1 the chip differs from what it should hold, or two of\n"
           "its reads disagree (read, write, erase, fill),\n"
           "2 wrong usage, 3 the adapter, a file or a backup failed, 130 interrupted\n"
           "(Ctrl-C, a kill or a hang-up; a stopped change says how far it got).\n"
           "\n"
           "Examples: kavlet-cli --device 24C16 read chip.hex\n"
           "          kavlet-cli --adapter ch341 detect\n"
           "          kavlet-cli --adapter ch341 --device W25Q32 write bios.bin\n";
}
