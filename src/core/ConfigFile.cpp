#include "ConfigFile.h"

#include "IoError.h"
#include "SharedState.h"
#include "UserFolders.h"

// Header-only use of the narrow-character class: no Unicode converter, nothing to link.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cstdio>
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

bool writeWholeFile(const std::string &file, const std::string &text)
{
    FILE *out = std::fopen(file.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

AdapterKind parseKind(const std::string &text, bool &known)
{
    known = true;
    for (AdapterKind kind : {AdapterKind::Auto, AdapterKind::Ppdev, AdapterKind::Direct,
                             AdapterKind::Simulator}) {
        if (::strcasecmp(text.c_str(), ConfigFile::adapterKindName(kind)) == 0)
            return kind;
    }
    known = false;
    return AdapterKind::Auto;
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
    const std::string kind = ini.GetValue("Adapter", "Kind", "auto");
    bool known = true;
    values.adapterKind = parseKind(kind, known);
    if (!known)
        values.unknownAdapterKind = kind;
    return values;
}

void ConfigFile::save(const std::string &portName, const std::string &versionText)
{
    const std::string file = path();
    CSimpleIniA ini;
    ini.SetSpaces(false);
    // A missing file is fine; an existing one we cannot read must not be overwritten blindly.
    if (ini.LoadFile(file.c_str()) < 0 && ::access(file.c_str(), F_OK) == 0)
        throw IoError("Unable to write to " + file);
    ini.SetValue("Device Port", "Port", portName.c_str());
    ini.SetValue("Version", "Version", versionText.c_str());
    std::string text;
    if (ini.Save(text) < 0 || !UserFolders::makeFolders(UserFolders::configHome())
        || !writeWholeFile(file, withSingleBlankLines(text)))
        throw IoError("Unable to write to " + file);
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

const char *ConfigFile::adapterKindName(AdapterKind kind)
{
    switch (kind) {
    case AdapterKind::Ppdev:
        return "ppdev";
    case AdapterKind::Direct:
        return "direct";
    case AdapterKind::Simulator:
        return "simulator";
    case AdapterKind::Auto:
        break;
    }
    return "auto";
}
