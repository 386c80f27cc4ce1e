#include "ChipList.h"

#include "BuiltinChipList.h"
#include "ChipListError.h"
#include "ChipListLine.h"
#include "InputFile.h"
#include "IoError.h"
#include "SpiChipTable.h"
#include "SpiChipText.h"
#include "UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <strings.h>
#include <system_error>
#include <utility>

namespace {

// The part that shares a name with it replaced in place (it keeps its place in the menus), else
// added.
template <typename Part, typename Same>
void put(std::vector<Part> &parts, Part part, Same same)
{
    const auto old = std::find_if(parts.begin(), parts.end(), [&](const Part &other) { return same(other, part); });
    if (old == parts.end())
        parts.push_back(std::move(part));
    else
        *old = std::move(part);
}

bool sameFlash(const SpiFlashType &first, const SpiFlashType &second)
{
    return SpiChipTable::sameName(first.name, second.name);
}

// A part that shares a name or alias with one before it replaces it where it stood, and keeps
// the names it had: new figures for a part do not change what it is sold as (25AA256 replaces
// the 25LC256 that names it, and 25LC256 still finds it).
void putEeprom(std::vector<Spi25Type> &parts, Spi25Type part)
{
    const auto shares = [&part](const Spi25Type &other) {
        const std::vector<std::string> names = other.names();
        return std::any_of(names.begin(), names.end(), [&part](const std::string &name) { return part.isNamed(name); });
    };
    const auto old = std::find_if(parts.begin(), parts.end(), shares);
    if (old == parts.end()) {
        parts.push_back(std::move(part));
        return;
    }
    for (const std::string &name : old->names()) {
        if (!part.isNamed(name))
            part.aliases.push_back(name);
    }
    *old = std::move(part);
}

bool sameI2cName(const EepromType &first, const EepromType &second)
{
    return ::strcasecmp(first.name.c_str(), second.name.c_str()) == 0;
}

std::string upper(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

bool exists(const std::string &path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

std::string ChipList::shippedFile()
{
    if (const char *folder = std::getenv("KAVLET_DATA_DIR"); folder && *folder) {
        const std::string path = std::string(folder) + "/" + kFileName;
        return exists(path) ? path : std::string();
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::filesystem::path path = program.parent_path().parent_path() / "share" / "kavlet" / kFileName;
    return exists(path) ? path.string() : std::string();
}

std::vector<std::string> ChipList::ownFiles()
{
    return {std::string("/etc/kavlet/") + kFileName, UserFolders::configHome() + "/kavlet/" + kFileName};
}

ChipList ChipList::read(const std::string &base, const std::vector<std::string> &files)
{
    ChipList list;
    try {
        if (base.empty())
            list.add(BuiltinChipList::text(), BuiltinChipList::kOrigin);
        else {
            const std::vector<uint8_t> bytes = InputFile::readRegular(base);
            list.add(std::string(bytes.begin(), bytes.end()), base);
        }
        for (const std::string &file : files) {
            if (!exists(file))
                continue;
            const std::vector<uint8_t> bytes = InputFile::readRegular(file);
            list.add(std::string(bytes.begin(), bytes.end()), file);
        }
    } catch (const IoError &error) {
        throw ChipListError(std::string("the chip list: ") + error.what());
    }
    return list;
}

void ChipList::load()
{
    read(shippedFile(), ownFiles()).install();
}

void ChipList::install() const
{
    SpiChipTable::install(flashes, spiEeproms);
    EepromTypes::install(i2cEeproms);
}

void ChipList::add(const std::string &text, const std::string &file)
{
    std::set<std::pair<std::string, std::string>> named;
    const auto claim = [&named](const ChipListLine &line, const std::string &name) {
        if (!named.emplace(line.kind(), upper(name)).second)
            line.fail(name == line.name() ? "the list names this " + line.kind() + " twice"
                                          : "the list names " + name + " twice (here as an alias)");
    };
    for (ChipListLine &line : ChipListLine::split(text, file)) {
        claim(line, line.name());
        if (line.kind() == SpiChipText::kFlash)
            put(flashes, SpiChipText::flash(line), sameFlash);
        else if (line.kind() == SpiChipText::kEeprom) {
            Spi25Type eeprom = SpiChipText::eeprom(line);
            for (const std::string &alias : eeprom.aliases)
                claim(line, alias);
            putEeprom(spiEeproms, std::move(eeprom));
        } else if (line.kind() == EepromTypes::kKind)
            put(i2cEeproms, EepromTypes::parse(line), sameI2cName);
        else
            line.fail("'" + line.kind() + "' is no kind of part: flash, spi25 or i2c");
    }
}
