#include "DeviceCommands.h"

#include "BackupStore.h"
#include "ChipAccess.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "Crc32.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "DeviceVerifier.h"
#include "HexDigits.h"
#include "HexDump.h"
#include "ImageFile.h"
#include "IoError.h"
#include "OutputFile.h"
#include "UsageError.h"

#include <algorithm>
#include <ctime>

DeviceCommands::DeviceCommands(const CliOptions &options, std::ostream &out, std::ostream &err,
                               bool progress)
    : options_(options), device_(*options.device), out_(out), err_(err),
      progress_(err, progress)
{
    const std::string &file = options.file;
    if (options.command == CliCommand::Write || options.command == CliCommand::Verify) {
        image_ = ImageFile::read(file, options.format, device_.bytes(), ImageFile::Source::Any);
        if (options.command == CliCommand::Write && image_.empty())
            throw UsageError("'" + file + "' is empty: nothing to write (to blank the chip use erase)");
    } else if (options.command == CliCommand::Read) {
        output_ = std::make_unique<OutputFile>(file);
    }
    if (options.writesDevice() && options.backup) {
        backups_ = std::make_unique<BackupStore>();
        try {
            backups_->prepare();
        } catch (const IoError &error) {
            throw IoError(std::string(error.what()) + "; the chip was not touched (--no-backup goes on without a backup)");
        }
    }
}

DeviceCommands::~DeviceCommands() = default;

DeviceCommands::Status DeviceCommands::run(CliSession &session)
{
    chip_ = &session.chip();
    if (backups_)
        backUp(session);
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
    case CliCommand::Backups:
    case CliCommand::Detect:
        break;
    }
    return Done;
}

void DeviceCommands::backUp(CliSession &session)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = readPass("Backing up", *session.fastChip());
    } catch (...) {
        err_ << "kavlet-cli: no backup was made, and the chip was not touched\n";
        throw;
    }
    std::string path;
    try {
        path = backups_->save(device_.name, bytes, std::time(nullptr));
    } catch (const IoError &error) {
        throw IoError(std::string(error.what()) + "; the chip was not touched (--no-backup goes on without a backup)");
    }
    say("Backup of the " + device_.name + " (" + sizeAndCrc(bytes) + ") in '" + path + "'.");
}

DeviceCommands::Status DeviceCommands::read()
{
    const std::vector<uint8_t> bytes = readPass("Reading");
    output_->commit(ImageFile::encode(options_.file, options_.format, bytes));
    say("Read " + std::to_string(bytes.size()) + " bytes of the " + device_.name + " into '" + options_.file
        + "' (CRC-32 " + hexDigits(Crc32::of(bytes), 8) + ").");
    return Done;
}

DeviceCommands::Status DeviceCommands::write()
{
    noteLongImage();
    fillPass(0xFF, "Erasing");
    writePass();
    const std::vector<uint8_t> bytes = readPass("Reading back");
    const Status status = checkAgainst(DeviceVerifier::expectedAfterWrite(image_, device_.bytes()), bytes, false);
    if (status == Done)
        say("Wrote '" + options_.file + "' to the " + device_.name + " and verified it (" + sizeAndCrc(bytes) + ").");
    return status;
}

DeviceCommands::Status DeviceCommands::verify()
{
    noteLongImage();
    noteShortImage();
    const std::vector<uint8_t> expected = DeviceVerifier::expectedAfterWrite(image_, device_.bytes());
    const std::vector<uint8_t> bytes = readPass("Reading");
    const Status status = checkAgainst(expected, bytes, true);
    if (status == Done)
        say("Verify OK: the " + device_.name + " holds '" + options_.file + "' (" + sizeAndCrc(bytes) + ").");
    else
        say("The " + device_.name + " holds " + sizeAndCrc(bytes) + "; '" + options_.file + "' stands for "
            + sizeAndCrc(expected) + ".");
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

std::vector<uint8_t> DeviceCommands::readPass(const std::string &label, ChipAccess &chip)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(device_.bytes());
    progress_.begin(label, device_.bytes());
    DeviceEngine::readDevice(chip, progress_, [&bytes](uint8_t value) { bytes.push_back(value); });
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

std::string DeviceCommands::sizeAndCrc(const std::vector<uint8_t> &bytes)
{
    return std::to_string(bytes.size()) + " bytes, CRC-32 " + hexDigits(Crc32::of(bytes), 8);
}
