/*
 * Loads and saves the settings in an INI file in the user's configuration folder, and turns a port
 * name into I/O addresses. Loading falls back to defaults when the file cannot be read, while
 * saving reports failure as IoError. Each save rereads the file, changes its own keys and writes
 * everything back, so the port and adapter settings can be saved separately without losing each
 * other.
 */
#include "ConfigFile.h"

#include "IoError.h"
#include "SharedState.h"
#include "UserFolders.h"

// Header-only use of the narrow-character class: no Unicode converter, nothing to link.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cstdio>
#include <optional>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr const char *kFileName = "Kavlet.INI";

// The library separates sections by two blank lines; one is the usual INI look.
std::string withSingleBlankLines(const std::string &text)
{
    std::string result;
    for (const char c : text) {
        // A newline is dropped once the result ends in two, so three in a row become two, which is
        // one blank line.
        if (c == '\n' && result.size() >= 2 && result.compare(result.size() - 2, 2, "\n\n") == 0)
            continue;
        result += c;
    }
    return result;
}

bool writeWholeFile(const std::string &file, const std::string &text)
{
    FILE *out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose comes first so the file is closed even after a short write; it also reports errors
    // from flushing buffered data.
    return std::fclose(out) == 0 && written;
}

// Kind=i2c-dev takes its bus from Bus=N; Kind=i2c-dev:N and the other forms stand alone.
std::optional<AdapterSetting> adapterFrom(const CSimpleIniA &ini)
{
    const std::string kind = ini.GetValue("Adapter", "Kind", "auto");
    // Kind=i2c-dev with Bus=3 is parsed as "i2c-dev:3".
    if (::strcasecmp(kind.c_str(), "i2c-dev") == 0)
        return AdapterSetting::parse(kind + ":" + ini.GetValue("Adapter", "Bus", ""));
    return AdapterSetting::parse(kind);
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
    // Opening the file empties it, so the text is built and the folders are made first.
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
    CSimpleIniA ini;
    if (ini.LoadFile(path().c_str()) < 0)
        return values;
    values.portName = ini.GetValue("Device Port", "Port", "Port2");
    values.versionText = ini.GetValue("Version", "Version", "1.1 1998");
    if (const std::optional<AdapterSetting> adapter = adapterFrom(ini)) {
        values.adapter = *adapter;
        // Read only for a recognised kind; without a Speed key it is 100.
        values.adapter.kilohertz = static_cast<unsigned>(ini.GetLongValue("Adapter", "Speed", 100));
    } else
        values.unknownAdapterKind = ini.GetValue("Adapter", "Kind", "");
    return values;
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
        // Removes a bus number left from an earlier i2c-dev choice.
        ini.Delete("Adapter", "Bus");
    }
    // Other kinds leave a stored speed untouched.
    if (adapter.kind == AdapterKind::Ch341 || adapter.kind == AdapterKind::SimulatedCh341)
        ini.SetLongValue("Adapter", "Speed", static_cast<long>(adapter.kilohertz));
    saveWhole(ini, file);
}

uint16_t ConfigFile::portBaseFor(const std::string &portName)
{
    if (portName == "Port2")
        return 0x278;
    if (portName == "Port3")
        return 0x3BC;
    // Any other name ends here, misspelt or empty ones included.
    return 0x378;
}

void ConfigFile::applyPortBase(uint16_t base)
{
    // The three registers are consecutive: base 0x378 gives 0x379 for status and 0x37A for
    // control.
    DataPort = base;
    StatusPort = static_cast<uint16_t>(DataPort + 1);
    ControlPort = static_cast<uint16_t>(StatusPort + 1);
}
