#include "DeviceCommands.h"

#include "CliOptions.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "DeviceVerifier.h"
#include "HexDigits.h"
#include "HexDump.h"
#include "InputFile.h"
#include "IoError.h"
#include "OutputFile.h"
#include "UsageError.h"

#include <algorithm>

DeviceCommands::DeviceCommands(const CliOptions &options, std::ostream &out, std::ostream &err,
                               bool progress)
    : options_(options), device_(*options.device), out_(out), err_(err),
      progress_(err, progress)
{
    const std::string &file = options.file;
    if (options.command == CliCommand::Write || options.command == CliCommand::Verify) {
        image_ = InputFile::readAll(file);
        if (options.command == CliCommand::Write && image_.empty())
            throw UsageError("'" + file + "' is empty: nothing to write (to blank the chip use erase)");
    } else if (options.command == CliCommand::Read) {
        output_ = std::make_unique<OutputFile>(file);
    }
}

DeviceCommands::~DeviceCommands() = default;

DeviceCommands::Status DeviceCommands::run(ChipAccess &chip)
{
    chip_ = &chip;
    switch (options_.command) {
    case CliCommand::Read:
        return read();
    case CliCommand::Write:
        return write();
    case CliCommand::Verify:
        return verify();
    case CliCommand::Erase:
        return fill(0xFF);
    case CliCommand::Fill:
        return fill(options_.fillValue);
    case CliCommand::Dump:
        return dump();
    case CliCommand::Help:
    case CliCommand::Version:
    case CliCommand::Devices:
    case CliCommand::Adapters:
        break;
    }
    return Done;
}

DeviceCommands::Status DeviceCommands::read()
{
    output_->commit(readPass("Reading"));
    say("Read " + std::to_string(device_.bytes()) + " bytes of the " + device_.name + " into '"
        + options_.file + "'.");
    return Done;
}

DeviceCommands::Status DeviceCommands::write()
{
    noteLongImage();
    fillPass(0xFF, "Erasing");
    writePass();
    const Status status = checkAgainst(DeviceVerifier::expectedAfterWrite(image_, device_.bytes()),
                                       readPass("Reading back"), false);
    if (status == Done)
        say("Wrote '" + options_.file + "' to the " + device_.name + " and verified it.");
    return status;
}

DeviceCommands::Status DeviceCommands::verify()
{
    noteLongImage();
    noteShortImage();
    const Status status = checkAgainst(DeviceVerifier::expectedAfterWrite(image_, device_.bytes()),
                                       readPass("Reading"), true);
    if (status == Done)
        say("Verify OK: the " + device_.name + " holds '" + options_.file + "'.");
    return status;
}

DeviceCommands::Status DeviceCommands::fill(uint8_t value)
{
    // As the window does it: Fill 00 erases first, so every cell goes through FF.
    if (options_.command == CliCommand::Erase || value != 0xFF)
        fillPass(0xFF, "Erasing");
    if (options_.command == CliCommand::Fill)
        fillPass(value, "Filling " + hexDigits(value, 2));
    const Status status = checkAgainst(DeviceVerifier::expectedAfterFill(value, device_.bytes()),
                                       readPass("Reading back"), false);
    if (status == Done)
        say("The " + device_.name + " holds " + hexDigits(value, 2) + " in every cell.");
    return status;
}

DeviceCommands::Status DeviceCommands::dump()
{
    HexDump::print(out_, readPass("Reading"));
    out_.flush();
    return Done;
}

std::vector<uint8_t> DeviceCommands::readPass(const std::string &label)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(device_.bytes());
    progress_.begin(label, device_.bytes());
    DeviceEngine::readDevice(*chip_, progress_, [&bytes](uint8_t value) { bytes.push_back(value); });
    progress_.end();
    return bytes;
}

void DeviceCommands::fillPass(uint8_t value, const std::string &label)
{
    changingPass(label, device_.bytes(), [&] { DeviceEngine::fillDevice(*chip_, value, progress_); });
}

void DeviceCommands::writePass()
{
    changingPass("Writing", static_cast<uint32_t>(std::min<size_t>(image_.size(), device_.bytes())),
                 [&] { DeviceEngine::writeDevice(*chip_, image_, progress_); });
}

template <typename Pass>
void DeviceCommands::changingPass(const std::string &label, uint32_t total, Pass pass)
{
    progress_.begin(label, total);
    try {
        pass();
    } catch (...) {
        if (progress_.started())
            err_ << "kavlet-cli: " << DeviceVerifier::partlyChanged(label, progress_.lastAddress()) << '\n';
        throw;
    }
    progress_.end();
}

DeviceCommands::Status DeviceCommands::checkAgainst(const std::vector<uint8_t> &expected,
                                                    const std::vector<uint8_t> &actual,
                                                    bool againstFile)
{
    const VerifyResult result = DeviceVerifier::compare(expected, actual);
    if (result.ok())
        return Done;
    std::string note;
    if (againstFile && result.firstAddress >= image_.size())
        note = "blank past the end of '" + options_.file + "'";
    err_ << "kavlet-cli: "
         << DeviceVerifier::message(result, againstFile ? "expected" : "wrote", note) << '\n';
    return Differences;
}

void DeviceCommands::noteLongImage() const
{
    if (image_.size() > device_.bytes())
        say("Note: '" + options_.file + "' has " + std::to_string(image_.size()) + " bytes; the "
            + device_.name + " holds the first " + std::to_string(device_.bytes()) + ".");
}

void DeviceCommands::noteShortImage() const
{
    if (image_.size() < device_.bytes())
        say("Note: '" + options_.file + "' has " + std::to_string(image_.size())
            + (image_.size() == 1 ? " byte" : " bytes") + "; the rest of the " + device_.name
            + " must be blank (FF), as a write leaves it.");
}

void DeviceCommands::say(const std::string &text) const
{
    if (!options_.quiet)
        err_ << "kavlet-cli: " << text << '\n';
}
