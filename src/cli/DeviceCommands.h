#pragma once

#include "ChipChange.h"
#include "ProgressLine.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class BackupStore;
class ChipAccess;
class CliOptions;
class CliSession;
class OutputFile;
struct DeviceEntry;

// The chip commands: read, verify and dump as passes of the engine over the chip, write, erase
// and fill through the one guarded change, each pass with a progress line. Files, and the
// backup folder of the commands that change the chip, are checked before the chip is touched.
class DeviceCommands : private ChipChange::Observer {
public:
    enum Status { Done = 0, Differences = 1 };

    // Reads the input file or prepares the output file of the command, and prepares the backup
    // folder; throws IoError naming the file, or UsageError for an image that cannot be written.
    DeviceCommands(const CliOptions &options, std::ostream &out, std::ostream &err, bool progress);
    ~DeviceCommands() override;

    // Runs the command on the chip as the session reaches it.
    Status run(CliSession &session);

private:
    // The largest image a flash sized by its SFDP table may take, before it is measured.
    static constexpr uint32_t kLargestFlash = 64u << 20;

    std::vector<uint8_t> readImage() const;
    // Refuses an image write or verify cannot take whole; nothing is touched.
    void checkImage() const;
    Status read();
    Status verify();
    Status dump();
    Status change(CliSession &session);
    ChipChange::Request changeRequest() const;
    void reportChange(const ChipChange::Outcome &outcome) const;

    std::vector<uint8_t> readPass(const std::string &label);
    Status checkAgainst(const std::vector<uint8_t> &expected, const std::vector<uint8_t> &actual);
    void noteShortImage() const;
    void say(const std::string &text) const;
    // "1 byte", "2048 bytes"
    static std::string bytesText(size_t count);
    // "2048 bytes, CRC-32 1A2B3C4D"
    static std::string sizeAndCrc(const std::vector<uint8_t> &bytes);

    OperationObserver &beginPass(ChipChange::Pass pass, const std::string &label, uint32_t total) override;
    void endPass(ChipChange::Pass pass) override;
    void backupSaved(const std::string &path, const std::vector<uint8_t> &bytes) override;
    void stopped(const std::string &whatTheChipHolds) override;
    void waiting() override;

    const CliOptions &options_;
    ChipAccess *chip_ = nullptr;
    const DeviceEntry &device_;
    std::string name_;
    uint32_t bytes_;
    std::ostream &out_;
    std::ostream &err_;
    ProgressLine progress_;
    std::vector<uint8_t> image_;
    std::unique_ptr<OutputFile> output_;
    std::unique_ptr<BackupStore> backups_;
    bool saidWaiting_ = false;
};
