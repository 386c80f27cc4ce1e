#pragma once

#include "ProgressLine.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class ChipAccess;
class CliOptions;
class OutputFile;
struct DeviceEntry;

// The chip commands, each made of the engine's passes over the device (erase, fill, write,
// read) with a progress line per pass. Files are checked before the chip is touched.
class DeviceCommands {
public:
    enum Status { Done = 0, Differences = 1 };

    // Reads the input file or prepares the output file of the command; throws IoError naming
    // the file, or UsageError for an image that cannot be written.
    DeviceCommands(const CliOptions &options, std::ostream &out, std::ostream &err, bool progress);
    ~DeviceCommands();

    // Runs the command on the chip as a CliSession reaches it.
    Status run(ChipAccess &chip);

private:
    Status read();
    Status write();
    Status verify();
    Status fill(uint8_t value);
    Status dump();

    std::vector<uint8_t> readPass(const std::string &label);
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

    const CliOptions &options_;
    ChipAccess *chip_ = nullptr;
    const DeviceEntry &device_;
    std::ostream &out_;
    std::ostream &err_;
    ProgressLine progress_;
    std::vector<uint8_t> image_;
    std::unique_ptr<OutputFile> output_;
};
