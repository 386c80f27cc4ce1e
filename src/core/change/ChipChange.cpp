#include "ChipChange.h"

#include "BackupStore.h"
#include "ChangePlanner.h"
#include "ChipAccess.h"
#include "ChipLock.h"
#include "ChipSite.h"
#include "DeviceEngine.h"
#include "HexDigits.h"
#include "ImageFit.h"
#include "IoError.h"
#include "OperationObserver.h"
#include "ReadComparison.h"
#include "UnstableReadError.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

namespace {

// Notes every run in the record before it goes out, so a stop knows what may have been sent.
class RecordedChip : public ChipAccess {
public:
    RecordedChip(ChipAccess &chip, ChangeRecord &record) : chip_(chip), record_(record) {}

    uint32_t size() const override { return chip_.size(); }
    uint32_t readRun(uint32_t address) const override { return chip_.readRun(address); }
    uint32_t writeRun(uint32_t address) const override { return chip_.writeRun(address); }
    void read(uint32_t address, uint8_t *data, uint32_t count) override
    {
        record_.sent(address, count);
        chip_.read(address, data, count);
    }
    void write(uint32_t address, const uint8_t *data, uint32_t count) override
    {
        record_.sent(address, count);
        chip_.write(address, data, count);
    }
    bool takesPageBatches() const override { return chip_.takesPageBatches(); }
    // The whole batch is noted: a failure inside it may have reached any of its pages.
    void writePages(uint32_t address, const uint8_t *data, uint32_t count) override
    {
        record_.sent(address, count);
        chip_.writePages(address, data, count);
    }
    MemoryGeometry geometry() const override { return chip_.geometry(); }
    void erase(uint32_t address, uint32_t size) override
    {
        record_.erasing(address, size);
        chip_.erase(address, size);
        record_.erased();
    }
    void eraseChip() override
    {
        record_.erasing(0, chip_.size());
        chip_.eraseChip();
        record_.erased();
    }
    void fillChip(const uint8_t *page) override
    {
        record_.sent(0, chip_.size());
        chip_.fillChip(page);
    }

private:
    ChipAccess &chip_;
    ChangeRecord &record_;
};

// The page methods' erases, counted from the plan as the pages written are: a run that stops
// reports what it reached instead.
void countErases(const std::vector<ChangeStep> &steps, uint32_t pageSize, ChipChange::Outcome &outcome)
{
    uint32_t erasedPages = 0;
    uint32_t erasedEnd = 0;
    for (const ChangeStep &step : steps) {
        if (step.erases()) {
            ++outcome.erasedBlocks;
            outcome.erasedBytes += step.size;
            outcome.erasedWholeChip = outcome.erasedWholeChip || step.action == ChangeStep::Action::EraseChip;
            erasedPages += (step.size + pageSize - 1) / pageSize;
            erasedEnd = step.end();
        } else if (step.address < erasedEnd) {
            // Each erase comes before the programs of its block.
            --erasedPages;
        }
    }
    outcome.pagesLeftErased = erasedPages;
}

// "Erased the whole chip (4194304 bytes)", "Erased 3 blocks (12288 bytes)"; empty when nothing was.
std::string erasedText(const ChipChange::Outcome &outcome)
{
    const std::string bytes = " (" + std::to_string(outcome.erasedBytes) + " bytes)";
    if (outcome.erasedWholeChip)
        return "Erased the whole chip" + bytes;
    if (outcome.erasedBlocks == 0)
        return {};
    return "Erased " + std::to_string(outcome.erasedBlocks) + (outcome.erasedBlocks == 1 ? " block" : " blocks") + bytes;
}

std::string valueText(uint8_t value)
{
    return hexDigits(value, 2);
}

} // namespace

bool ChipChange::Outcome::keptOldContents() const
{
    return !verify.ok() && !before.empty() && readBack == before;
}

// Every page not written is accounted for: left FF by the erase, or already holding the target.
std::string ChipChange::Outcome::pagesSummary(const std::string &target) const
{
    const std::string verified = "; verified " + std::to_string(readBack.size()) + " bytes";
    if (filledWholeChip)
        return "Filled the whole chip (" + std::to_string(readBack.size()) + " bytes) with " + target
               + " in one command" + verified;
    const std::string erased = erasedText(*this);
    std::string text = (erased.empty() ? "Wrote " : erased + " and wrote ") + std::to_string(pagesWritten) + " of "
                       + std::to_string(pages) + " pages";
    const uint32_t held = pages - pagesWritten - pagesLeftErased;
    std::vector<std::string> why;
    if (pagesLeftErased == pages)
        why.push_back("the erase left every page FF");
    else if (pagesLeftErased > 0)
        why.push_back("the erase left " + std::to_string(pagesLeftErased) + (pagesLeftErased == 1 ? " page" : " pages")
                      + " FF");
    if (held == pages)
        why.push_back("every page already held " + target);
    else if (held > 0)
        why.push_back((pagesLeftErased > 0 ? "the other " + std::to_string(held) : std::string("the rest"))
                      + " already held " + target);
    if (!wholeChipNote.empty())
        why.insert(why.begin(), wholeChipNote);
    if (!why.empty()) {
        text += " (" + why.front();
        for (std::size_t i = 1; i < why.size(); ++i)
            text += "; " + why[i];
        text += ")";
    }
    return text + verified;
}

std::string ChipChange::Outcome::failure(const std::string &chipName) const
{
    if (!keptOldContents())
        return DeviceVerifier::message(verify);
    // An empty socket on the parallel port reads FF everywhere, before and after alike.
    const bool blank = std::all_of(readBack.begin(), readBack.end(), [](uint8_t value) { return value == 0xFF; });
    return "Verify failed: the " + chipName + " kept its old contents (it reads back as it was before), so "
           "nothing written stayed; "
           + (blank ? std::string("no chip may be answering (it reads FF everywhere), or its WP (write-protect) pin "
                                  "is held high.")
                    : std::string("its WP (write-protect) pin may be held high."));
}

ChipChange::ChipChange(ChipSite &site, Observer &observer)
    : site_(site), observer_(observer), record_(site.chip.size())
{
}

ChipChange::Outcome ChipChange::run(const Request &request)
{
    const uint32_t size = site_.chip.size();
    if (request.kind == Kind::Write) {
        const std::string problem =
            ImageFit::problem(request.image, size, site_.chipName, "the image", ImageFit::Use::Write);
        if (!problem.empty())
            throw std::invalid_argument(problem);
    }
    const std::vector<uint8_t> target = request.kind == Kind::Write
                                            ? DeviceVerifier::expectedAfterWrite(request.image, size)
                                            : DeviceVerifier::expectedAfterFill(request.value, size);
    const ChipLock lock(site_.locks, [this] { observer_.waiting(); });
    if (site_.reload)
        site_.reload();

    Outcome outcome;
    try {
        site_.chip.prepareChange();
        if (request.backups)
            outcome.before = readPass(Pass::Backup, "Backing up");
        else if (request.method == Method::ChangedPages)
            outcome.before = readPass(Pass::Compare, "Reading");
        const std::vector<ChangeStep> steps = plan(request, target, outcome.before);
        if (request.backups) {
            // Byte mode erases the whole chip first.
            confirm(request.method == Method::ByteMode ? std::vector<AddressRange>{{0, size}}
                                                       : ChangePlanner::touched(steps),
                    outcome.before);
            saveBackup(request, outcome);
        }
        changeChip(request, target, steps, outcome);
        record_.beginReadBack("Reading back");
        outcome.readBack = readPass(Pass::ReadBack, "Reading back");
    } catch (...) {
        // The register goes back first: the report and the kept chip then say how it is left.
        const std::string unrestored = restoreAfterStop();
        const std::string stop = record_.stopped();
        if (!stop.empty())
            observer_.stopped(stop);
        if (!unrestored.empty())
            observer_.stopped(unrestored);
        keepAfterStop();
        throw;
    }
    restoreChip();
    // A chip no byte was sent to holds what its file holds: nothing to keep, nothing to fail.
    if (site_.keep && record_.changed()) {
        try {
            site_.keep();
        } catch (const std::exception &error) {
            throw std::runtime_error("the simulated " + site_.chipName + " was changed but cannot be kept: "
                                     + error.what() + "; its file holds what it held before");
        }
    }
    outcome.verify = DeviceVerifier::compare(target, outcome.readBack);
    return outcome;
}

void ChipChange::restoreChip()
{
    try {
        site_.chip.restoreProtection();
    } catch (const std::exception &error) {
        keepAfterStop();
        throw std::runtime_error("the " + site_.chipName + " was changed, but its status register could not be "
                                 "put back: " + error.what() + "; its blocks are left unprotected");
    }
}

std::string ChipChange::restoreAfterStop()
{
    try {
        site_.chip.restoreProtection();
    } catch (const std::exception &error) {
        return "its status register could not be put back (" + std::string(error.what())
               + "): its blocks may be left unprotected";
    }
    return {};
}

void ChipChange::keepAfterStop()
{
    // A chip changed half way is still changed, across restarts too.
    if (!site_.keep || !record_.changed())
        return;
    try {
        site_.keep();
    } catch (const std::exception &error) {
        observer_.stopped("the simulated " + site_.chipName + " cannot be kept: " + error.what());
    }
}

std::vector<ChangeStep> ChipChange::plan(const Request &request, const std::vector<uint8_t> &target,
                                         const std::vector<uint8_t> &before) const
{
    if (request.method == Method::ByteMode)
        return {};
    // Every page, without a look at what the chip holds, for AllPages.
    const std::vector<uint8_t> unknown;
    return ChangePlanner::plan(site_.chip.geometry(), request.method == Method::ChangedPages ? before : unknown,
                               target);
}

void ChipChange::confirm(const std::vector<AddressRange> &ranges, const std::vector<uint8_t> &before)
{
    if (ranges.empty())
        return;
    uint32_t total = 0;
    for (const AddressRange &range : ranges)
        total += range.size;
    std::vector<uint8_t> again;
    again.reserve(total);
    record_.beginBackup("Reading again");
    RecordedChip chip(site_.reader, record_);
    DeviceEngine::readRanges(chip, ranges, observer_.beginPass(Pass::Confirm, "Reading again", total),
                             [&again](uint8_t value) { again.push_back(value); });
    observer_.endPass(Pass::Confirm);
    record_.endBackup();
    const ReadComparison comparison = ReadComparison::compare(before, again, ranges);
    if (!comparison.same())
        throw UnstableReadError("The connection to the " + site_.chipName + " is unstable: two reads of what "
                                "this change would erase or overwrite disagree ("
                                + comparison.text(site_.chip.size()) + "). Nothing was changed and no backup was "
                                "kept; " + ReadComparison::whatToCheck() + ", then try again");
}

void ChipChange::saveBackup(const Request &request, Outcome &outcome)
{
    try {
        outcome.backupPath = request.backups->save(site_.chipName, outcome.before, std::time(nullptr), request.inputs);
    } catch (const IoError &error) {
        throw IoError(std::string(error.what()) + "; the chip was not touched");
    }
    record_.setBackup(outcome.backupPath);
    observer_.backupSaved(outcome.backupPath, outcome.before);
}

void ChipChange::changeChip(const Request &request, const std::vector<uint8_t> &target,
                            const std::vector<ChangeStep> &steps, Outcome &outcome)
{
    if (request.method == Method::ByteMode)
        byteMode(request);
    else
        pages(request, target, steps, outcome);
}

void ChipChange::byteMode(const Request &request)
{
    RecordedChip chip(site_.chip, record_);
    const MemoryGeometry geometry = site_.chip.geometry();
    // Programming FF changes nothing on a memory that erases: filling FF is its erase.
    const bool fillsFF = request.kind == Kind::Fill && request.value == 0xFF;
    const bool fillsByErase = fillsFF && geometry.needsErase();
    if (!fillsFF || fillsByErase) {
        record_.beginChange("Erasing", "FF (erased)", "what it held before");
        changePass(Pass::Erase, "Erasing", [&](OperationObserver &o) { erase(chip, geometry, o); });
        record_.endChange("FF in every cell (erased)");
    }
    const std::string before = fillsFF ? "what it held before" : "FF (erased)";
    if (request.kind == Kind::Write) {
        record_.beginChange("Writing", "the new image", before);
        changePass(
            Pass::Write, "Writing", [&](OperationObserver &o) { DeviceEngine::writeDevice(chip, request.image, o); },
            static_cast<uint32_t>(request.image.size()));
        record_.endChange("the new image");
    } else if (request.kind == Kind::Fill && !fillsByErase) {
        const std::string label = "Filling " + valueText(request.value);
        record_.beginChange(label, valueText(request.value), before);
        changePass(Pass::Fill, label, [&](OperationObserver &o) { DeviceEngine::fillDevice(chip, request.value, o); });
        record_.endChange(valueText(request.value) + " in every cell");
    }
}

// Every byte to FF: by writing it, or on a memory that erases, by its erase commands.
void ChipChange::erase(ChipAccess &chip, const MemoryGeometry &geometry, OperationObserver &observer)
{
    if (!geometry.needsErase()) {
        DeviceEngine::fillDevice(chip, 0xFF, observer);
        return;
    }
    const std::vector<uint8_t> blank(geometry.size, 0xFF);
    DeviceEngine::runSteps(chip, blank, ChangePlanner::plan(geometry, {}, blank), observer);
}

void ChipChange::pages(const Request &request, const std::vector<uint8_t> &target,
                       const std::vector<ChangeStep> &steps, Outcome &outcome)
{
    RecordedChip chip(site_.chip, record_);
    const MemoryGeometry geometry = site_.chip.geometry();
    outcome.pages = ChangePlanner::pages(geometry);
    outcome.pagesWritten = ChangePlanner::programs(steps);
    countErases(steps, geometry.pageSize, outcome);
    outcome.filledWholeChip = std::any_of(steps.begin(), steps.end(), [](const ChangeStep &step) {
        return step.action == ChangeStep::Action::FillChip;
    });
    if (request.kind != Kind::Write)
        outcome.wholeChipNote = site_.chip.wholeChipNote();

    const Pass pass = request.kind == Kind::Write ? Pass::Write : request.kind == Kind::Erase ? Pass::Erase : Pass::Fill;
    const std::string label = pass == Pass::Write ? "Writing" : pass == Pass::Erase ? "Erasing" : "Filling " + valueText(request.value);
    const std::string brings = request.kind == Kind::Write ? "the new image" : valueText(request.value);
    record_.beginChange(label, brings, "what it held before", steps);
    uint32_t bytes = 0;
    for (const ChangeStep &step : steps)
        bytes += step.size;
    changePass(pass, label, [&](OperationObserver &o) { DeviceEngine::runSteps(chip, target, steps, o); }, bytes);
    record_.endChange(request.kind == Kind::Write ? "the new image" : brings + " in every cell");
}

template <typename Body>
void ChipChange::changePass(Pass pass, const std::string &label, Body body)
{
    changePass(pass, label, body, site_.chip.size());
}

template <typename Body>
void ChipChange::changePass(Pass pass, const std::string &label, Body body, uint32_t total)
{
    body(observer_.beginPass(pass, label, total));
    observer_.endPass(pass);
}

std::vector<uint8_t> ChipChange::readPass(Pass pass, const std::string &label)
{
    ChipAccess &reader = pass == Pass::ReadBack ? site_.chip : site_.reader;
    if (pass != Pass::ReadBack)
        record_.beginBackup(label);
    RecordedChip chip(reader, record_);
    std::vector<uint8_t> bytes;
    bytes.reserve(reader.size());
    DeviceEngine::readDevice(chip, observer_.beginPass(pass, label, reader.size()),
                             [&bytes](uint8_t value) { bytes.push_back(value); });
    observer_.endPass(pass);
    if (pass != Pass::ReadBack)
        record_.endBackup();
    return bytes;
}
