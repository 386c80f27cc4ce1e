#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// One backup file: what the chip held before a write, erase or fill changed it.
struct BackupEntry {
    std::string path;
    std::string fileName; // "24C16-20261216-141502-1A2B3C4D.bin"
    std::string chipName; // "24C16"
    std::string time;     // local time it was made, "2026-12-16 14:15:02"
    uint64_t size = 0;
    uint32_t crc = 0;      // of the file's bytes as they are now
    uint32_t namedCrc = 0; // as the name gives it; differs when the file was changed since
    std::string problem;   // why its bytes could not be read; then size and crc are not known
};

// The folder of chip backups, raw images named by chip type, local time and CRC-32. The same
// contents of one chip type are kept once. It keeps the newest backups within a bound on their
// total size, and always each chip type's oldest and newest; files of other names are left alone.
class BackupStore {
public:
    static constexpr uint64_t kDefaultLimit = 64u << 20;

    // $XDG_DATA_HOME/kavlet/backups, else ~/.local/share/kavlet/backups
    static std::string defaultFolder();

    explicit BackupStore(std::string folder = defaultFolder(), uint64_t limit = kDefaultLimit);

    const std::string &folder() const { return folder_; }

    // Makes the folder and checks that a backup can go there, before the chip is read for one.
    // Throws IoError with the reason.
    void prepare() const;
    // Writes the backup whole or not at all, then removes the oldest ones past the bound, never
    // this one nor one that is the same file as a path in inUse (what the running command reads).
    // A backup of the same chip type that holds the same bytes is not written again: it takes
    // this time in its name (unless it is that type's oldest, or in use) and its path is returned.
    // Throws IoError with the reason; returns the backup's path.
    std::string save(const std::string &chipName, const std::vector<uint8_t> &bytes, std::time_t now,
                     const std::vector<std::string> &inUse = {}) const;
    // Newest first.
    std::vector<BackupEntry> list() const;

    // The chip's name made plain (letters, digits, '-', '.', '_'), then time and CRC.
    static std::string fileNameFor(const std::string &chipName, std::time_t when, uint32_t crc);
    static std::string plainName(const std::string &chipName);
    // Why a backup should not go onto a chip of that type as it is: it was made from another type,
    // or its bytes are no longer those it was made with. Empty for those it fits, and for files
    // not named as backups are. chipName: the chip as identified (a flash by its JEDEC ID), not
    // as named on the command line, so every name that reaches a chip takes its backups.
    static std::string restoreProblem(const std::string &path, const std::vector<uint8_t> &bytes,
                                      const std::string &chipName);

private:
    static bool sameChip(const std::string &a, const std::string &b);
    std::vector<BackupEntry> scan(bool readContents) const;
    static void readInto(BackupEntry &entry);
    std::string reuse(const std::string &chipName, const std::vector<uint8_t> &bytes, std::time_t now,
                      const std::vector<std::string> &inUse) const;
    void prune(const std::string &kept, const std::vector<std::string> &inUse) const;

    std::string folder_;
    uint64_t limit_;
};
