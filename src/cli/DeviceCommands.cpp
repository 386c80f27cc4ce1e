#include "DeviceCommands.h"

#include "BackupStore.h"
#include "ChipAccess.h"
#include "ChipAddress.h"
#include "ChipLock.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "Crc32.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "DeviceVerifier.h"
#include "HexDigits.h"
#include "HexDump.h"
#include "ImageFit.h"
#include "ImageFile.h"
#include "ImageTooLargeError.h"
#include "Interruption.h"
#include "IoError.h"
#include "OutputFile.h"
#include "ReadComparison.h"
#include "RecordsNamedRawError.h"
#include "UsageError.h"
#include "WordSwap.h"


DeviceCommands::DeviceCommands(const CliOptions &options, std::ostream &out, std::ostream &err,
                               bool progress)
    : options_(options), device_(*options.device), name_(device_.name), bytes_(device_.bytes()), out_(out),
      err_(err), progress_(err, progress)
{
    const std::string &file = options.file;
    if (options.command == CliCommand::Write || options.command == CliCommand::Verify) {
        // A flash that gives its size by SFDP alone is measured against it once it answers.
        image_ = readImage();
        if (bytes_)
            checkImage();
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

std::vector<uint8_t> DeviceCommands::readImage() const
{
    try {
        std::vector<uint8_t> image =
            ImageFile::read(options_.file, options_.format, bytes_ ? bytes_ : kLargestFlash, ImageFile::Source::Any);
        return options_.swapBytes ? WordSwap::swapped(std::move(image), "'" + options_.file + "'") : image;
    } catch (const RecordsNamedRawError &error) {
        throw UsageError(std::string(error.what()) + "; --format " + imageFormatName(error.records())
                         + " reads them, --format raw takes the text itself as the image");
    } catch (const ImageTooLargeError &error) {
        throw UsageError(error.what());
    }
}

void DeviceCommands::checkImage() const
{
    if (options_.command != CliCommand::Write && options_.command != CliCommand::Verify)
        return;
    const std::string problem =
        ImageFit::problem(image_, bytes_, name_, "'" + options_.file + "'",
                          options_.command == CliCommand::Write ? ImageFit::Use::Write : ImageFit::Use::Verify);
    // Empty or too long alike, the file given does not fit the chip named: wrong usage.
    if (!problem.empty())
        throw UsageError(problem);
}

DeviceCommands::Status DeviceCommands::run(CliSession &session)
{
    chip_ = &session.chip();
    name_ = session.chipName();
    if (!bytes_) {
        bytes_ = chip_->size();
        checkImage();
    }
    progress_.setChipSize(bytes_);
    // Against the chip as it answered: a backup goes back by any name that reaches the chip.
    if (options_.command == CliCommand::Write) {
        const std::string backupProblem = BackupStore::restoreProblem(options_.file, image_, name_);
        if (!backupProblem.empty())
            throw IoError(backupProblem);
    }
    if (options_.writesDevice())
        return change(session);
    // What is read is what the chip holds once no other Kavlet is changing it.
    ChipSite site = session.site();
    const ChipLock lock(site.locks, [this] { waiting(); });
    if (site.reload)
        site.reload();
    switch (options_.command) {
    case CliCommand::Read:
        return read();
    case CliCommand::Verify:
        return verify();
    case CliCommand::Dump:
        return dump();
    default:
        return Done;
    }
}

DeviceCommands::Status DeviceCommands::change(CliSession &session)
{
    ChipSite site = session.site();
    const ChipChange::Outcome outcome = ChipChange(site, *this).run(changeRequest());
    if (!outcome.verify.ok()) {
        err_ << "kavlet-cli: " << outcome.failure(name_) << '\n';
        return Differences;
    }
    reportChange(outcome);
    return Done;
}

ChipChange::Request DeviceCommands::changeRequest() const
{
    ChipChange::Request request;
    switch (options_.command) {
    case CliCommand::Write:
        request.kind = ChipChange::Kind::Write;
        request.image = image_;
        request.inputs = {options_.file};
        break;
    case CliCommand::Erase:
        request.kind = ChipChange::Kind::Erase;
        break;
    default:
        request.kind = ChipChange::Kind::Fill;
        request.value = options_.fillValue;
        break;
    }
    if (options_.byteMode || !device_.pageWrites())
        request.method = ChipChange::Method::ByteMode;
    else
        request.method = options_.allPages ? ChipChange::Method::AllPages : ChipChange::Method::ChangedPages;
    request.backups = backups_.get();
    return request;
}

void DeviceCommands::reportChange(const ChipChange::Outcome &outcome) const
{
    const bool write = options_.command == CliCommand::Write;
    const uint8_t value = options_.command == CliCommand::Erase ? 0xFF : options_.fillValue;
    const std::string holds = write ? "'" + options_.file + "' (" + sizeAndCrc(outcome.readBack) + ")"
                                    : hexDigits(value, 2) + " in every cell";
    if (outcome.pages > 0)
        say(outcome.pagesSummary(write ? "the image" : hexDigits(value, 2)) + ": the " + name_ + " holds "
            + holds + ".");
    else if (write)
        say("Wrote '" + options_.file + "' to the " + name_ + " and verified it ("
            + sizeAndCrc(outcome.readBack) + ").");
    else
        say("The " + name_ + " holds " + holds + ".");
    if (write && image_.size() < bytes_)
        say("Note: '" + options_.file + "' has " + bytesText(image_.size()) + "; the rest of the " + name_
            + " (" + bytesText(bytes_ - image_.size()) + " from "
            + ChipAddress::text(image_.size(), bytes_)
            + " on) was set to FF.");
}

DeviceCommands::Status DeviceCommands::read()
{
    const std::vector<uint8_t> bytes = readPass("Reading");
    if (!options_.once) {
        // A dump is often the one copy there will be: it is kept only once the chip has read the same twice.
        const ReadComparison comparison = ReadComparison::compare(bytes, readPass("Reading again"), {{0, bytes_}});
        if (!comparison.same()) {
            err_ << "kavlet-cli: two reads of the " << name_ << " disagree (" << comparison.text(bytes_) << "): '"
                 << options_.file << "' was not written; " << ReadComparison::whatToCheck()
                 << " ('kavlet-cli check' looks without writing)\n";
            return Differences;
        }
    }
    output_->commit(ImageFile::encode(options_.file, options_.format,
                                      options_.swapBytes ? WordSwap::swapped(bytes, "the read") : bytes));
    say("Read " + std::to_string(bytes.size()) + " bytes of the " + name_ + " into '" + options_.file
        + "' (CRC-32 " + hexDigits(Crc32::of(bytes), 8) + (options_.once ? "), read once." : "), the same twice."));
    return Done;
}

DeviceCommands::Status DeviceCommands::verify()
{
    noteShortImage();
    const std::vector<uint8_t> expected = DeviceVerifier::expectedAfterWrite(image_, bytes_);
    const std::vector<uint8_t> bytes = readPass("Reading");
    const Status status = checkAgainst(expected, bytes);
    if (status == Done)
        say("Verify OK: the " + name_ + " holds '" + options_.file + "' (" + sizeAndCrc(bytes) + ").");
    else
        say("The " + name_ + " holds " + sizeAndCrc(bytes) + "; '" + options_.file + "' stands for "
            + sizeAndCrc(expected) + ".");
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
    bytes.reserve(bytes_);
    progress_.begin(label, bytes_);
    DeviceEngine::readDevice(*chip_, progress_, [&bytes](uint8_t value) { bytes.push_back(value); });
    progress_.end();
    return bytes;
}

OperationObserver &DeviceCommands::beginPass(ChipChange::Pass, const std::string &label, uint32_t total)
{
    progress_.begin(label, total);
    return progress_;
}

void DeviceCommands::endPass(ChipChange::Pass)
{
    progress_.end();
}

void DeviceCommands::backupSaved(const std::string &path, const std::vector<uint8_t> &bytes)
{
    say("Backup of the " + name_ + " (" + sizeAndCrc(bytes) + ") in '" + path + "'.");
}

void DeviceCommands::stopped(const std::string &whatTheChipHolds)
{
    progress_.breakLine();
    err_ << "kavlet-cli: " << whatTheChipHolds << '\n';
}

void DeviceCommands::waiting()
{
    Interruption::check();
    if (!saidWaiting_)
        say("waiting for another Kavlet to finish with the chip...");
    saidWaiting_ = true;
}

DeviceCommands::Status DeviceCommands::checkAgainst(const std::vector<uint8_t> &expected,
                                                    const std::vector<uint8_t> &actual)
{
    const VerifyResult result = DeviceVerifier::compare(expected, actual);
    if (result.ok())
        return Done;
    std::string note;
    if (result.firstAddress >= image_.size())
        note = "blank past the end of '" + options_.file + "'";
    err_ << "kavlet-cli: " << DeviceVerifier::message(result, "expected", note) << '\n';
    return Differences;
}

void DeviceCommands::noteShortImage() const
{
    if (image_.size() < bytes_)
        say("Note: '" + options_.file + "' has " + bytesText(image_.size()) + "; the rest of the " + name_
            + " must be blank (FF), as a write leaves it.");
}

std::string DeviceCommands::bytesText(size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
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
