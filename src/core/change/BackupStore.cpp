#include "BackupStore.h"

#include "Crc32.h"
#include "FileOps.h"
#include "HexDigits.h"
#include "InputFile.h"
#include "IoError.h"
#include "OutputFile.h"
#include "UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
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
    return chipName + "-" + stamp + "-" + hexDigits(crc, 8) + ".bin";
}

std::string BackupStore::save(const std::string &chipName, const std::vector<uint8_t> &bytes, std::time_t now,
                              const std::vector<std::string> &inUse) const
{
    prepare();
    const std::string path = folder_ + "/" + fileNameFor(chipName, now, Crc32::of(bytes));
    OutputFile file(path, OutputFile::Targets::RegularOnly);
    file.commit(bytes);
    prune(path, inUse);
    return path;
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
        if (readContents) {
            const std::vector<uint8_t> bytes = InputFile::readRegular(entry.path);
            entry.size = bytes.size();
            entry.crc = Crc32::of(bytes);
        }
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

// Once one backup no longer fits, every older one goes too: what stays is the newest ones.
void BackupStore::prune(const std::string &kept, const std::vector<std::string> &inUse) const
{
    const std::vector<BackupEntry> entries = scan(false);
    const auto keep = [&](const BackupEntry &entry) {
        return entry.path == kept || std::any_of(inUse.begin(), inUse.end(), [&](const std::string &path) {
                   return FileOps::sameFile(entry.path, path);
               });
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
