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

// The part of that name replaced in place (it keeps its place in the menus), else added.
template <typename Part, typename Same>
void put(std::vector<Part> &parts, Part part, Same same)
{
    const auto old = std::find_if(parts.begin(), parts.end(), [&](const Part &other) { return same(other.name, part.name); });
    if (old == parts.end())
        parts.push_back(std::move(part));
    else
        *old = std::move(part);
}

bool sameI2cName(const std::string &first, const std::string &second)
{
    return ::strcasecmp(first.c_str(), second.c_str()) == 0;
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
    for (ChipListLine &line : ChipListLine::split(text, file)) {
        std::string key = line.name();
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        if (!named.emplace(line.kind(), key).second)
            line.fail("the list names this " + line.kind() + " twice");
        if (line.kind() == SpiChipText::kFlash)
            put(flashes, SpiChipText::flash(line), SpiChipTable::sameName);
        else if (line.kind() == SpiChipText::kEeprom)
            put(spiEeproms, SpiChipText::eeprom(line), SpiChipTable::sameName);
        else if (line.kind() == EepromTypes::kKind)
            put(i2cEeproms, EepromTypes::parse(line), sameI2cName);
        else
            line.fail("'" + line.kind() + "' is no kind of part: flash, spi25 or i2c");
    }
}
