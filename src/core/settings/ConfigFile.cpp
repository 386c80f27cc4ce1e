#include "ConfigFile.h"

#include "InputFile.h"
#include "IoError.h"
#include "MicrowireSupply.h"
#include "OutputFile.h"
#include "SharedState.h"
#include "UserFolders.h"

// Header-only use of the narrow-character class: no Unicode converter, nothing to link.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cctype>
#include <cerrno>
#include <map>
#include <optional>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr const char *kFileName = "Kavlet.INI";

// The library separates sections by two blank lines; one is the usual INI look.
std::string withSingleBlankLines(const std::string &text)
{
    std::string result;
    for (const char c : text) {
        if (c == '\n' && result.size() >= 2 && result.compare(result.size() - 2, 2, "\n\n") == 0)
            continue;
        result += c;
    }
    return result;
}

// Through a temporary file and a rename: a failed save leaves the old settings whole.
bool writeWholeFile(const std::string &file, const std::string &text)
{
    try {
        OutputFile(file, OutputFile::Targets::RegularOnly).commit(std::vector<uint8_t>(text.begin(), text.end()));
        return true;
    } catch (const IoError &) {
        return false;
    }
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Calls visit(line number, key) for each "key=" line of [section], counted from 1, and
// visit(line number, "[") for each heading of it, as long as visit returns true.
template <typename Visit>
void walkSection(const std::string &text, const std::string &section, Visit visit)
{
    std::istringstream lines(text);
    std::string line;
    bool inSection = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            inSection = close != std::string::npos && ::strcasecmp(trimmed(line.substr(1, close - 1)).c_str(),
                                                                   section.c_str()) == 0;
            if (inSection && !visit(number, "["))
                return;
            continue;
        }
        const size_t equals = line.find('=');
        if (inSection && equals != std::string::npos && !visit(number, trimmed(line.substr(0, equals))))
            return;
    }
}

// The line of the first "key=" in [section], counted from 1; 0 when there is none.
int lineOf(const std::string &text, const std::string &section, const std::string &key)
{
    int found = 0;
    walkSection(text, section, [&](int number, const std::string &name) {
        if (::strcasecmp(name.c_str(), key.c_str()) == 0)
            found = number;
        return found == 0;
    });
    return found;
}

std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads [Adapter] strictly; the first thing it cannot use is thrown as the message for the user.
class AdapterSection {
public:
    AdapterSection(const CSimpleIniA &ini, const std::string &text, const std::string &file)
        : ini_(ini), text_(text), file_(file)
    {
    }

    // Socket=, for the adapter read.
    std::string socketPart(const AdapterSetting &adapter) const
    {
        const std::string part = value("Socket").value_or("");
        const std::string problem = part.empty() ? std::string() : adapter.socketProblem(part);
        if (!problem.empty())
            refuse("Socket", "Socket=" + part + ": " + problem);
        return part;
    }

    AdapterSetting read() const
    {
        refuseRepeats();
        refuseUnknownKeys();
        const std::string kind = value("Kind").value_or("auto");
        std::optional<AdapterSetting> setting;
        if (::strcasecmp(kind.c_str(), "i2c-dev") == 0) {
            const std::optional<std::string> bus = value("Bus");
            if (!bus)
                refuse("Kind", "Kind=i2c-dev needs Bus=N, the N of /dev/i2c-N, on a line of its own");
            setting = AdapterSetting::parse(kind + ":" + *bus);
            if (!setting)
                refuse("Bus", "Bus=" + *bus + " is not a bus number; it takes N of /dev/i2c-N (0, 1, 2 ...)");
        } else {
            setting = AdapterSetting::parse(kind);
            if (const std::string problem = AdapterSetting::ftdiProblem(kind); !setting && !problem.empty())
                refuse("Kind", "Kind=" + kind + ": " + problem);
            if (!setting)
                refuse("Kind", "Kind=" + kind + " names no adapter; it takes " + AdapterSetting::forms()
                                   + " (or Kind=i2c-dev with Bus=N)");
            if (const std::optional<std::string> bus = value("Bus"))
                refuse("Bus", "Bus=" + *bus + " is only for Kind=i2c-dev");
        }
        if (const std::optional<std::string> speed = value("Speed"))
            setting->kilohertz = kilohertzFrom(*speed);
        return *setting;
    }

private:
    std::optional<std::string> value(const char *key) const
    {
        const char *text = ini_.GetValue("Adapter", key, nullptr);
        return text ? std::optional<std::string>(text) : std::nullopt;
    }

    // The library keeps the last of two; which one the user meant cannot be known.
    void refuseRepeats() const
    {
        std::map<std::string, int> seen; // lower-case key ("[" for the heading), its first line
        std::string what;
        int line = 0;
        walkSection(text_, "Adapter", [&](int number, const std::string &name) {
            const auto [first, added] = seen.emplace(lowerCase(name), number);
            if (added)
                return true;
            line = number;
            what = (name == "[" ? std::string("a second [Adapter] section") : name + " is given a second time")
                   + " (the first is on line " + std::to_string(first->second) + "); keep one";
            return false;
        });
        if (line > 0)
            throw IoError(file_ + ", line " + std::to_string(line) + ": " + what);
    }

    void refuseUnknownKeys() const
    {
        CSimpleIniA::TNamesDepend keys;
        ini_.GetAllKeys("Adapter", keys);
        for (const CSimpleIniA::Entry &key : keys) {
            const bool known = ::strcasecmp(key.pItem, "Kind") == 0 || ::strcasecmp(key.pItem, "Bus") == 0
                               || ::strcasecmp(key.pItem, "Speed") == 0 || ::strcasecmp(key.pItem, "Socket") == 0;
            if (!known)
                refuse(key.pItem, std::string("[Adapter] has no key ") + key.pItem
                                      + "; it takes Kind, Bus, Speed and Socket");
        }
    }

    unsigned kilohertzFrom(const std::string &speed) const
    {
        if (const std::optional<unsigned> kilohertz = AdapterSetting::parseKilohertz(speed))
            return *kilohertz;
        refuse("Speed", "Speed=" + speed + " is not a clock; it takes " + AdapterSetting::kilohertzForm());
    }

    [[noreturn]] void refuse(const std::string &key, const std::string &what) const
    {
        const int line = lineOf(text_, "Adapter", key);
        throw IoError(file_ + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": " + what);
    }

    const CSimpleIniA &ini_;
    const std::string &text_;
    const std::string &file_;
};

// [Microwire] Supply=, strictly: a supply that cannot be read is no supply to change a part at.
unsigned supplyFrom(const CSimpleIniA &ini, const std::string &text, const std::string &file)
{
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys("Microwire", keys);
    for (const CSimpleIniA::Entry &key : keys) {
        if (::strcasecmp(key.pItem, "Supply") != 0) {
            const int line = lineOf(text, "Microwire", key.pItem);
            throw IoError(file + ", line " + std::to_string(line) + ": [Microwire] has no key " + key.pItem
                          + "; it takes Supply");
        }
    }
    const char *volts = ini.GetValue("Microwire", "Supply", nullptr);
    if (!volts)
        return MicrowireSupply::kDefaultMillivolts;
    if (const std::optional<unsigned> millivolts = MicrowireSupply::parse(volts))
        return *millivolts;
    throw IoError(file + ", line " + std::to_string(lineOf(text, "Microwire", "Supply")) + ": Supply=" + volts
                  + " is not a supply; it takes " + MicrowireSupply::form());
}

// A missing file is fine; an existing one we cannot read must not be overwritten blindly.
void loadForUpdate(CSimpleIniA &ini, const std::string &file)
{
    ini.SetSpaces(false);
    if (ini.LoadFile(file.c_str()) < 0 && ::access(file.c_str(), F_OK) == 0)
        throw IoError("Unable to write to " + file);
}

void saveWhole(const CSimpleIniA &ini, const std::string &file)
{
    std::string text;
    if (ini.Save(text) < 0 || !UserFolders::makeFolders(UserFolders::configHome())
        || !writeWholeFile(file, withSingleBlankLines(text)))
        throw IoError("Unable to write to " + file);
}

} // namespace

std::string ConfigFile::path()
{
    return UserFolders::configHome() + "/" + kFileName;
}

ConfigValues ConfigFile::load()
{
    ConfigValues values;
    const std::string file = path();
    if (::access(file.c_str(), F_OK) != 0 && errno == ENOENT)
        return values;
    std::string text;
    try {
        const std::vector<uint8_t> bytes = InputFile::readRegular(file);
        text.assign(bytes.begin(), bytes.end());
    } catch (const IoError &error) {
        values.problem = error.what();
        return values;
    }
    CSimpleIniA ini;
    ini.LoadData(text);
    values.portName = ini.GetValue("Device Port", "Port", "Port2");
    values.versionText = ini.GetValue("Version", "Version", "1.1 1998");
    try {
        const AdapterSection section(ini, text, file);
        const AdapterSetting adapter = section.read();
        values.socketPart = section.socketPart(adapter);
        values.adapter = adapter;
    } catch (const IoError &error) {
        values.problem = error.what();
    }
    try {
        values.microwireSupply = supplyFrom(ini, text, file);
    } catch (const IoError &error) {
        values.supplyProblem = error.what();
    }
    return values;
}

void ConfigFile::saveMicrowireSupply(unsigned millivolts)
{
    const std::string file = path();
    CSimpleIniA ini;
    loadForUpdate(ini, file);
    ini.SetValue("Microwire", "Supply", MicrowireSupply::text(millivolts).c_str());
    saveWhole(ini, file);
}

void ConfigFile::save(const std::string &portName, const std::string &versionText)
{
    const std::string file = path();
    CSimpleIniA ini;
    loadForUpdate(ini, file);
    ini.SetValue("Device Port", "Port", portName.c_str());
    ini.SetValue("Version", "Version", versionText.c_str());
    saveWhole(ini, file);
}

void ConfigFile::saveAdapter(const AdapterSetting &adapter)
{
    const std::string file = path();
    CSimpleIniA ini;
    loadForUpdate(ini, file);
    if (adapter.kind == AdapterKind::I2cDev) {
        ini.SetValue("Adapter", "Kind", "i2c-dev");
        ini.SetValue("Adapter", "Bus", std::to_string(adapter.bus).c_str());
    } else {
        ini.SetValue("Adapter", "Kind", adapter.text().c_str());
        ini.Delete("Adapter", "Bus");
    }
    if (adapter.kilohertz)
        ini.SetLongValue("Adapter", "Speed", static_cast<long>(adapter.kilohertz));
    else
        ini.Delete("Adapter", "Speed");
    // A socket part stays with the simulators, and only with them.
    if (!adapter.simulated())
        ini.Delete("Adapter", "Socket");
    saveWhole(ini, file);
}

uint16_t ConfigFile::portBaseFor(const std::string &portName)
{
    if (portName == "Port2")
        return 0x278;
    if (portName == "Port3")
        return 0x3BC;
    return 0x378;
}

void ConfigFile::applyPortBase(uint16_t base)
{
    DataPort = base;
    StatusPort = static_cast<uint16_t>(DataPort + 1);
    ControlPort = static_cast<uint16_t>(StatusPort + 1);
}
