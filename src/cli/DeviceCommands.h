#pragma once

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

// The chip commands, each made of the engine's passes over the device (erase, fill, write,
// read) with a progress line per pass. Files, and the backup folder of the commands that change
// the chip, are checked before the chip is touched; those commands first keep a backup of it.
class DeviceCommands {
public:
    enum Status { Done = 0, Differences = 1 };

    // Reads the input file or prepares the output file of the command, and prepares the backup
    // folder; throws IoError naming the file, or UsageError for an image that cannot be written.
    DeviceCommands(const CliOptions &options, std::ostream &out, std::ostream &err, bool progress);
    ~DeviceCommands();

    // Runs the command on the chip as the session reaches it.
    Status run(CliSession &session);

private:
    Status read();
    Status write();
    Status verify();
    Status fill(uint8_t value);
    Status dump();

    void backUp(CliSession &session);
    std::vector<uint8_t> readPass(const std::string &label, ChipAccess &chip);
    std::vector<uint8_t> readPass(const std::string &label) { return readPass(label, *chip_); }
    void fillPass(uint8_t value, const std::string &label);
    void writePass();
    // Runs a pass that changes the chip; when it stops early, says how far it got.
    template <typename Pass>
    void changingPass(const std::string &label, uint32_t total, Pass pass);
    Status checkAgainst(const std::vector<uint8_t> &expected, const std::vector<uint8_t> &actual,
                        bool againstFile);
    void noteLongImage() const;
    void noteShortImage() const;
    void say(const std::string &text) const;
    // "2048 bytes, CRC-32 1A2B3C4D"
    static std::string sizeAndCrc(const std::vector<uint8_t> &bytes);

    const CliOptions &options_;
    ChipAccess *chip_ = nullptr;
    const DeviceEntry &device_;
    std::ostream &out_;
    std::ostream &err_;
    ProgressLine progress_;
    std::vector<uint8_t> image_;
    std::unique_ptr<OutputFile> output_;
    std::unique_ptr<BackupStore> backups_;
};
