#include "BackupStore.h"

#include "Crc32.h"
#include "FileOps.h"
#include "HexDigits.h"
#include "InputFile.h"
#include "IoError.h"
#include "OutputFile.h"
#include "UserFolders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// chip, date, time, CRC: "24C16-20261216-141502-1A2B3C4D.bin"
const std::regex &namePattern()
{
    static const std::regex pattern("(.+)-([0-9]{8})-([0-9]{6})-([0-9A-F]{8})\\.bin");
    return pattern;
}

IoError folderError(const std::string &folder, int errorNumber)
{
    return IoError("cannot keep a backup in '" + folder + "': " + std::strerror(errorNumber));
}

// "20261216", "141502" -> "2026-12-16 14:15:02"
std::string readableTime(const std::string &date, const std::string &time)
{
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2) + " " + time.substr(0, 2) + ":"
           + time.substr(2, 2) + ":" + time.substr(4, 2);
}

// Whether the file holds exactly these bytes now.
bool holds(const std::string &path, const std::vector<uint8_t> &bytes)
{
    try {
        return InputFile::readRegular(path) == bytes;
    } catch (const IoError &) {
        return false;
    }
}

bool usedByRun(const std::string &path, const std::vector<std::string> &inUse)
{
    return std::any_of(inUse.begin(), inUse.end(),
                       [&](const std::string &used) { return FileOps::sameFile(path, used); });
}

} // namespace

std::string BackupStore::defaultFolder()
{
    return UserFolders::dataHome() + "/kavlet/backups";
}

BackupStore::BackupStore(std::string folder, uint64_t limit) : folder_(std::move(folder)), limit_(limit)
{
}

void BackupStore::prepare() const
{
    if (!UserFolders::makeFolders(folder_))
        throw folderError(folder_, errno);
    struct stat info {};
    if (::stat(folder_.c_str(), &info) != 0)
        throw folderError(folder_, errno);
    if (!S_ISDIR(info.st_mode))
        throw folderError(folder_, ENOTDIR);
    if (::access(folder_.c_str(), W_OK | X_OK) != 0)
        throw folderError(folder_, errno);
}

std::string BackupStore::fileNameFor(const std::string &chipName, std::time_t when, uint32_t crc)
{
    std::tm local {};
    ::localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return plainName(chipName) + "-" + stamp + "-" + hexDigits(crc, 8) + ".bin";
}

// "SPI flash EF 40 16 (Winbond)" -> "SPI-flash-EF-40-16-Winbond": a name any shell and any
// --device spelling leave alone; the JEDEC ID in it still tells the chip.
std::string BackupStore::plainName(const std::string &chipName)
{
    std::string plain;
    for (const char c : chipName) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
        if (kept)
            plain += c;
        else if (!plain.empty() && plain.back() != '-')
            plain += '-';
    }
    while (!plain.empty() && plain.back() == '-')
        plain.pop_back();
    return plain;
}

// Backups named before names were made plain belong with the new ones.
bool BackupStore::sameChip(const std::string &a, const std::string &b)
{
    return plainName(a) == plainName(b);
}

std::string BackupStore::save(const std::string &chipName, const std::vector<uint8_t> &bytes, std::time_t now,
                              const std::vector<std::string> &inUse) const
{
    prepare();
    const std::string same = reuse(chipName, bytes, now, inUse);
    if (!same.empty())
        return same;
    const std::string path = folder_ + "/" + fileNameFor(chipName, now, Crc32::of(bytes));
    OutputFile file(path, OutputFile::Targets::RegularOnly);
    file.commit(bytes);
    prune(path, inUse);
    return path;
}

// Writes that change nothing, or put back what was there, would otherwise pile up copies that
// push the ones worth having past the bound. The copy kept takes the new time, so it counts as
// the newest; the type's oldest keeps its own, as it stands for what the chip first held.
std::string BackupStore::reuse(const std::string &chipName, const std::vector<uint8_t> &bytes, std::time_t now,
                               const std::vector<std::string> &inUse) const
{
    const uint32_t crc = Crc32::of(bytes);
    const std::vector<BackupEntry> entries = scan(false);
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const BackupEntry &entry) {
        return sameChip(entry.chipName, chipName) && entry.namedCrc == crc && entry.size == bytes.size()
               && holds(entry.path, bytes);
    });
    if (same == entries.end())
        return {};
    const bool oldest = std::none_of(same + 1, entries.end(),
                                     [&](const BackupEntry &entry) { return sameChip(entry.chipName, chipName); });
    if (oldest || usedByRun(same->path, inUse))
        return same->path;
    const std::string path = folder_ + "/" + fileNameFor(chipName, now, crc);
    std::error_code error;
    if (path != same->path)
        fs::rename(same->path, path, error);
    return error ? same->path : path;
}

std::string BackupStore::restoreProblem(const std::string &path, const std::vector<uint8_t> &bytes,
                                        const std::string &chipName)
{
    std::smatch parts;
    const std::string name = fs::path(path).filename().string();
    if (!std::regex_match(name, parts, namePattern()))
        return {};
    const std::string remedy = "; nothing was written (to write it all the same, copy it to a name of your own)";
    if (!sameChip(parts[1], chipName))
        return "'" + path + "' is a backup of a " + parts[1].str() + ", not of a " + chipName + remedy;
    const uint32_t crc = Crc32::of(bytes);
    if (hexDigits(crc, 8) != parts[4])
        return "'" + path + "' was changed since it was made: it holds " + std::to_string(bytes.size())
               + " bytes with CRC-32 " + hexDigits(crc, 8) + ", its name says " + parts[4].str()
               + ", so it is not what the " + chipName + " held" + remedy;
    return {};
}

std::vector<BackupEntry> BackupStore::list() const
{
    return scan(true);
}

std::vector<BackupEntry> BackupStore::scan(bool readContents) const
{
    std::vector<std::pair<BackupEntry, fs::file_time_type>> found;
    std::error_code error;
    for (const fs::directory_entry &file : fs::directory_iterator(folder_, error)) {
        std::smatch parts;
        const std::string name = file.path().filename().string();
        if (!file.is_regular_file(error) || !std::regex_match(name, parts, namePattern()))
            continue;
        BackupEntry entry;
        entry.path = file.path().string();
        entry.fileName = name;
        entry.chipName = parts[1];
        entry.time = readableTime(parts[2], parts[3]);
        entry.namedCrc = static_cast<uint32_t>(std::stoul(parts[4], nullptr, 16));
        entry.size = file.file_size(error);
        if (readContents)
            readInto(entry);
        found.emplace_back(entry, file.last_write_time(error));
    }
    // The name's time first; two of the same second by when they were written.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.first.time != b.first.time)
            return a.first.time > b.first.time;
        return a.second > b.second;
    });
    std::vector<BackupEntry> entries;
    for (auto &[entry, written] : found)
        entries.push_back(std::move(entry));
    return entries;
}

// One file that cannot be read is named in the list; the others are still listed.
void BackupStore::readInto(BackupEntry &entry)
{
    try {
        const std::vector<uint8_t> bytes = InputFile::readRegular(entry.path);
        entry.size = bytes.size();
        entry.crc = Crc32::of(bytes);
    } catch (const IoError &error) {
        entry.problem = error.what();
    }
}

// Once one backup no longer fits, every older one goes too: what stays is the newest ones, and
// each chip type's oldest (what it held before it was first changed) and newest.
void BackupStore::prune(const std::string &kept, const std::vector<std::string> &inUse) const
{
    const std::vector<BackupEntry> entries = scan(false);
    std::map<std::string, std::string> newest;
    std::map<std::string, std::string> oldest;
    for (const BackupEntry &entry : entries) {
        newest.emplace(plainName(entry.chipName), entry.path);
        oldest[plainName(entry.chipName)] = entry.path;
    }
    const auto keep = [&](const BackupEntry &entry) {
        const std::string chip = plainName(entry.chipName);
        return entry.path == kept || newest[chip] == entry.path || oldest[chip] == entry.path
               || usedByRun(entry.path, inUse);
    };
    uint64_t total = 0;
    for (const BackupEntry &entry : entries) {
        if (keep(entry))
            total += entry.size;
    }
    bool full = false;
    for (const BackupEntry &entry : entries) {
        if (keep(entry))
            continue;
        full = full || total + entry.size > limit_;
        if (full) {
            std::error_code ignored;
            fs::remove(entry.path, ignored);
        } else {
            total += entry.size;
        }
    }
}
