#include "CliOptions.h"

#include "DeviceCatalogue.h"
#include "ImageFileError.h"
#include "MicrowireSupply.h"
#include "Spi25PartName.h"
#include "SpiChipTable.h"
#include "UsageError.h"

#include <strings.h>

namespace {

bool sameText(const std::string &a, const char *b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

struct CommandName {
    const char *name;
    CliCommand command;
    bool takesFile;
};

constexpr CommandName kCommands[] = {
    {"read", CliCommand::Read, true},    {"write", CliCommand::Write, true},
    {"verify", CliCommand::Verify, true}, {"erase", CliCommand::Erase, false},
    {"fill", CliCommand::Fill, false},   {"dump", CliCommand::Dump, false},
    {"devices", CliCommand::Devices, false}, {"adapters", CliCommand::Adapters, false},
    {"backups", CliCommand::Backups, false}, {"detect", CliCommand::Detect, false},
    {"check", CliCommand::Check, false},
};

bool optionTakesValue(const std::string &name)
{
    return name == "--device" || name == "--port" || name == "--adapter" || name == "--trace"
           || name == "--format" || name == "--speed" || name == "--bus" || name == "--socket" || name == "--org"
           || name == "--supply";
}

std::string deviceNames()
{
    std::string names;
    for (const DeviceEntry &entry : DeviceCatalogue::entries())
        names += (names.empty() ? "" : ", ") + entry.name;
    return names;
}

uint16_t parsePort(const std::string &text)
{
    static const struct {
        const char *name;
        uint16_t base;
    } ports[] = {{"Port1", 0x378}, {"Port2", 0x278}, {"Port3", 0x3BC},
                 {"0x378", 0x378}, {"0x278", 0x278}, {"0x3BC", 0x3BC}};
    for (const auto &port : ports) {
        if (sameText(text, port.name))
            return port.base;
    }
    throw UsageError("unknown port '" + text + "': use Port1, Port2, Port3, 0x378, 0x278 or 0x3BC");
}

AdapterSetting parseAdapter(const std::string &text)
{
    if (const std::optional<AdapterSetting> setting = AdapterSetting::parse(text))
        return *setting;
    if (const std::string problem = AdapterSetting::ftdiProblem(text); !problem.empty())
        throw UsageError("adapter " + problem);
    throw UsageError("unknown adapter '" + text + "': use " + AdapterSetting::forms()
                     + " ('kavlet-cli adapters' lists what this machine has)");
}

ImageFormat parseFormat(const std::string &text)
{
    try {
        return imageFormatNamed(text);
    } catch (const ImageFileError &error) {
        throw UsageError(error.what());
    }
}

// --device, with --org for a 93Cxx whose ORG pin the adapter sets.
const DeviceEntry *findDevice(const std::string &name, const std::optional<std::string> &org)
{
    unsigned orgBits = 0;
    if (org) {
        if (*org != "8" && *org != "16")
            throw UsageError("--org '" + *org + "': a 93Cxx is organised in 8 or 16 bits");
        if (!Microwire93Type::isPartName(name))
            throw UsageError("--org is for 93Cxx Microwire parts, and '" + name + "' is not one");
        orgBits = *org == "8" ? 8 : 16;
    }
    const DeviceEntry *device = orgBits ? nullptr : DeviceCatalogue::findByName(name);
    if (!device && Microwire93Type::isPartName(name)) {
        try {
            device = &DeviceCatalogue::findMicrowire(name, orgBits);
        } catch (const std::invalid_argument &error) {
            throw UsageError(error.what());
        }
    }
    if (!device && !SpiChipTable::eepromCandidates(name).empty())
        throw UsageError(Spi25PartName::refusal(name, SpiChipTable::eepromCandidates(name)));
    if (!device)
        throw UsageError("unknown device '" + name + "': use one of " + deviceNames());
    return device;
}

unsigned parseSupply(const std::string &text)
{
    if (const std::optional<unsigned> millivolts = MicrowireSupply::parse(text))
        return *millivolts;
    throw UsageError("supply '" + text + "': give " + MicrowireSupply::form());
}

} // namespace

CliOptions CliOptions::parse(const std::vector<std::string> &arguments)
{
    CliOptions options;
    std::vector<std::string> words;
    bool sawHelp = false;
    bool sawVersion = false;
    bool optionsEnded = false;
    std::optional<std::string> deviceText, orgText; // found together
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (optionsEnded) {
            words.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            sawHelp = true;
        } else if (argument == "--version") {
            sawVersion = true;
        } else if (argument == "--quiet" || argument == "-q") {
            options.quiet = true;
        } else if (argument == "--byte-mode") {
            options.byteMode = true;
        } else if (argument == "--no-backup") {
            options.backup = false;
        } else if (argument == "--force") {
            options.force = true;
        } else if (argument == "--unprotect") {
            options.unprotect = true;
        } else if (argument == "--once") {
            options.once = true;
        } else if (argument == "--all-pages") {
            options.allPages = true;
        } else if (argument == "--self-test") {
            options.selfTest = true;
        } else if (argument == "--swap-bytes") {
            options.swapBytes = true;
        } else if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
            const size_t equals = argument.find('=');
            const std::string name = argument.substr(0, equals);
            if (!optionTakesValue(name))
                throw UsageError("unknown option '" + name + "'");
            std::string value;
            if (equals != std::string::npos)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                throw UsageError("option " + name + " needs a value");
            if (name == "--device")
                deviceText = value;
            else if (name == "--org")
                orgText = value;
            else if (name == "--supply")
                options.supplyMillivolts = parseSupply(value);
            else
                options.takeOption(name, value);
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw UsageError("unknown option '" + argument + "'");
        } else {
            words.push_back(argument);
        }
    }
    if (sawHelp) {
        options.command = CliCommand::Help;
        return options;
    }
    if (sawVersion) {
        options.command = CliCommand::Version;
        return options;
    }
    if (deviceText)
        options.device = findDevice(*deviceText, orgText);
    else if (orgText)
        throw UsageError("--org says a 93Cxx's organisation: give the part with --device");
    options.checkMicrowireOptions();
    options.takeCommand(words);
    if (options.usesDevice() && !options.device)
        throw UsageError("say which chip with --device NAME (one of " + deviceNames() + ")");
    if (!options.tracePath.empty() && !options.usesBus())
        throw UsageError("--trace records the bus, and '" + words[0] + "' does not use it");
    if (options.format && options.file.empty())
        throw UsageError("--format is for the image file of read, write and verify");
    if (options.selfTest && options.command != CliCommand::Adapters)
        throw UsageError("--self-test is for the adapters command: kavlet-cli adapters --self-test");
    if (options.once && options.command != CliCommand::Read)
        throw UsageError("--once is for read: the one pass, without the second that confirms it");
    if (options.bus && options.command != CliCommand::Detect)
        throw UsageError("--bus is for detect; a chip command goes by its --device");
    if (options.device && options.device->spi && options.byteMode)
        throw UsageError("--byte-mode is for I2C chips; a SPI memory is always read in runs and written in pages");
    if (options.unprotect && !(options.device && options.device->spi && options.writesDevice()))
        throw UsageError("--unprotect is for write, erase and fill on a SPI memory (--device)");
    return options;
}

void CliOptions::takeOption(const std::string &name, const std::string &value)
{
    if (name == "--port") {
        portBase = parsePort(value);
    } else if (name == "--adapter") {
        adapter = parseAdapter(value);
    } else if (name == "--format") {
        format = parseFormat(value);
    } else if (name == "--speed") {
        kilohertz = AdapterSetting::parseKilohertz(value);
        if (!kilohertz)
            throw UsageError("speed '" + value + "': give " + AdapterSetting::kilohertzForm());
    } else if (name == "--bus") {
        for (const char *known : {"i2c", "spi", "microwire"}) {
            if (sameText(value, known))
                bus = known;
        }
        if (!bus)
            throw UsageError("bus '" + value + "': use i2c, spi or microwire");
    } else if (name == "--socket") {
        socketPart = value;
    } else if (value.empty()) {
        throw UsageError("option --trace needs a file name");
    } else {
        tracePath = value;
    }
}

void CliOptions::checkMicrowireOptions() const
{
    const bool microwire = device && device->microwire;
    if (supplyMillivolts && !microwire)
        throw UsageError("--supply is for 93Cxx Microwire parts (--device 93C66 --org 16, ...)");
    if (swapBytes && !(microwire && device->microwire->wordBits == 16))
        throw UsageError("--swap-bytes is for 93Cxx parts organised in 16 bits, whose images some tools save low "
                         "byte first");
    if (microwire && byteMode)
        throw UsageError("--byte-mode is for I2C chips; a 93Cxx is always read in runs and written a word at a time");
}

void CliOptions::takeCommand(const std::vector<std::string> &words)
{
    if (words.empty())
        throw UsageError("no command given");
    const CommandName *found = nullptr;
    for (const CommandName &entry : kCommands) {
        if (words[0] == entry.name)
            found = &entry;
    }
    if (!found)
        throw UsageError("unknown command '" + words[0] + "'");
    command = found->command;
    size_t expected = 1;
    if (found->takesFile) {
        if (words.size() < 2 || words[1].empty())
            throw UsageError(words[0] + " needs a FILE");
        file = words[1];
        expected = 2;
    } else if (command == CliCommand::Fill) {
        if (words.size() < 2)
            throw UsageError("fill needs a value: 00 or FF");
        if (words[1] == "00")
            fillValue = 0x00;
        else if (sameText(words[1], "FF"))
            fillValue = 0xFF;
        else
            throw UsageError("fill value '" + words[1] + "': use 00 or FF");
        expected = 2;
    }
    if (words.size() > expected)
        throw UsageError("unexpected argument '" + words[expected] + "'");
}

bool CliOptions::usesDevice() const
{
    switch (command) {
    case CliCommand::Read:
    case CliCommand::Write:
    case CliCommand::Verify:
    case CliCommand::Erase:
    case CliCommand::Fill:
    case CliCommand::Dump:
    case CliCommand::Check:
        return true;
    case CliCommand::Help:
    case CliCommand::Version:
    case CliCommand::Devices:
    case CliCommand::Adapters:
    case CliCommand::Backups:
    case CliCommand::Detect:
        break;
    }
    return false;
}

bool CliOptions::usesBus() const
{
    return usesDevice() || command == CliCommand::Detect;
}

bool CliOptions::writesDevice() const
{
    return command == CliCommand::Write || command == CliCommand::Erase
        || command == CliCommand::Fill;
}
