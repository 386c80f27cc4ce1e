#pragma once

#include "Interruption.h"

#include <ostream>
#include <string>
#include <vector>

class CliOptions;
struct DeviceEntry;

// kavlet-cli: reads, writes, verifies, erases and fills a chip from the command line, on the
// same engine, bus, adapters and configuration as the window.
class KavletCli {
public:
    enum ExitStatus { Done = 0, Differences = 1, WrongUsage = 2, Failed = 3, Interrupted = Interruption::kExitStatus };

    // The program: run() on the standard streams, the output checked to its close.
    static int runOnStandardStreams(const std::vector<std::string> &arguments);
    // arguments without the program name; err carries every message, out only the data.
    static int run(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err,
                   bool errIsTerminal);

    static void printHelp(std::ostream &out);
    static void printDevices(std::ostream &out);
    static void printAdapters(std::ostream &out);
    static int printBackups(std::ostream &out, std::ostream &err, bool quiet);

private:
    static int runOnDevice(const CliOptions &options, std::ostream &out, std::ostream &err,
                           bool errIsTerminal);
    // An image typed at a terminal: a raw one is refused, records are read with word on how to end.
    static void sayHowToEndTypedInput(const CliOptions &options, std::ostream &err);
    static int detect(const CliOptions &options, std::ostream &out, std::ostream &err);
    static void printSpiDevices(std::ostream &out);
    static void printMicrowireDevices(std::ostream &out);
    // "W25Q32       4194304 bytes, 256-byte pages, JEDEC ID EF 40 16".
    static std::string spiLine(const DeviceEntry &entry);
};
