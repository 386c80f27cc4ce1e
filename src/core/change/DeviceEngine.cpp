#include "DeviceEngine.h"

#include "ChangeStep.h"
#include "ChipAccess.h"
#include "OperationObserver.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlockSize = 256;
// Program steps one batch takes at most: a few milliseconds of programming, so a stop still
// comes promptly and the progress still moves.
constexpr std::size_t kBatchSteps = 16;

// Counts the bytes of one operation and reports the progress of each.
class ProgressCounter {
public:
    explicit ProgressCounter(uint32_t size) : size_(size) {}
    void step(OperationObserver &observer, uint32_t address)
    {
        observer.showProgress(static_cast<int>(uint64_t{counter_} * 100 / size_), address);
        ++counter_;
    }

private:
    uint32_t size_;
    uint32_t counter_ = 1;
};

// Lets the front end process its events before every run of each block, then runs step for
// it; step returns false to leave the rest of the block.
template <typename RunAt, typename Step>
void forEachRun(uint32_t size, OperationObserver &observer, RunAt runAt, Step step)
{
    for (uint32_t block = 0; block < size; block += kBlockSize) {
        const uint32_t end = std::min(block + kBlockSize, size);
        for (uint32_t address = block; address < end;) {
            observer.pumpEvents();
            const uint32_t count = std::min(runAt(address), end - address);
            if (!step(address, count))
                break;
            address += count;
        }
    }
}

// The run's transaction between the first byte's progress and the bytes' data.
template <typename Transaction>
void runBytes(ProgressCounter &progress, OperationObserver &observer, uint32_t address, const uint8_t *bytes,
              uint32_t count, Transaction transaction)
{
    progress.step(observer, address);
    transaction();
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            progress.step(observer, address + i);
        observer.showData(bytes[i]);
    }
}

// The share of a pass's steps done, by the bytes they cover: a pass of a few pages ends at 100.
class StepProgress {
public:
    explicit StepProgress(const std::vector<ChangeStep> &steps)
    {
        for (const ChangeStep &step : steps)
            total_ += step.size;
    }
    void done(OperationObserver &observer, uint32_t bytes, uint32_t address)
    {
        done_ += bytes;
        observer.showProgress(total_ ? static_cast<int>(done_ * 100 / total_) : 100, address);
    }

private:
    uint64_t total_ = 0;
    uint64_t done_ = 0;
};

void eraseStep(ChipAccess &chip, const ChangeStep &step, StepProgress &progress, OperationObserver &observer)
{
    observer.pumpEvents();
    progress.done(observer, 0, step.address);
    if (step.action == ChangeStep::Action::EraseChip)
        chip.eraseChip();
    else
        chip.erase(step.address, step.size);
    progress.done(observer, step.size, step.address);
}

void fillStep(ChipAccess &chip, const std::vector<uint8_t> &target, const ChangeStep &step, StepProgress &progress,
              OperationObserver &observer)
{
    observer.pumpEvents();
    progress.done(observer, 0, step.address);
    chip.fillChip(target.data() + step.address);
    progress.done(observer, step.size, step.address);
}

void showBytes(OperationObserver &observer, const uint8_t *bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        observer.showData(bytes[i]);
}

// The page in runs as long as the chip takes, each reported by where it ends.
void programStep(ChipAccess &chip, const std::vector<uint8_t> &target, const ChangeStep &step,
                 StepProgress &progress, OperationObserver &observer)
{
    for (uint32_t address = step.address; address < step.end();) {
        const uint32_t count = std::min(chip.writeRun(address), step.end() - address);
        observer.pumpEvents();
        progress.done(observer, count, address);
        const uint8_t *bytes = target.data() + address;
        chip.write(address, bytes, count);
        showBytes(observer, bytes, count);
        address += count;
    }
}

// Past the program steps from first on that one batch takes: each starting where the one
// before it ends.
std::size_t batchEnd(const std::vector<ChangeStep> &steps, std::size_t first)
{
    std::size_t end = first + 1;
    while (end < steps.size() && end - first < kBatchSteps && steps[end].action == ChangeStep::Action::Program
           && steps[end].address == steps[end - 1].end())
        ++end;
    return end;
}

void programBatch(ChipAccess &chip, const std::vector<uint8_t> &target, const ChangeStep &first,
                  const ChangeStep &last, StepProgress &progress, OperationObserver &observer)
{
    const uint32_t count = last.end() - first.address;
    observer.pumpEvents();
    progress.done(observer, count, first.address);
    const uint8_t *bytes = target.data() + first.address;
    chip.writePages(first.address, bytes, count);
    showBytes(observer, bytes, count);
}

} // namespace

void DeviceEngine::readDevice(ChipAccess &chip, OperationObserver &observer, const ByteSink &sink)
{
    readRanges(chip, {{0, chip.size()}}, observer, sink);
}

void DeviceEngine::readRanges(ChipAccess &chip, const std::vector<AddressRange> &ranges, OperationObserver &observer,
                              const ByteSink &sink)
{
    uint32_t total = 0;
    for (const AddressRange &range : ranges)
        total += range.size;
    ProgressCounter progress(total);
    std::vector<uint8_t> run;
    // Not held to the blocks: a memory that reads kilobytes in one command pays its adapter's
    // round trip once per run, not once per 256 bytes.
    for (const AddressRange &range : ranges) {
        for (uint32_t address = range.address; address < range.end();) {
            observer.pumpEvents();
            const uint32_t count = std::min(chip.readRun(address), range.end() - address);
            run.resize(count);
            runBytes(progress, observer, address, run.data(), count, [&] { chip.read(address, run.data(), count); });
            for (uint8_t value : run)
                sink(value);
            address += count;
        }
    }
}

void DeviceEngine::fillDevice(ChipAccess &chip, uint8_t value, OperationObserver &observer)
{
    ProgressCounter progress(chip.size());
    std::vector<uint8_t> run;
    forEachRun(chip.size(), observer, [&](uint32_t address) { return chip.writeRun(address); },
               [&](uint32_t address, uint32_t count) {
                   run.assign(count, value);
                   runBytes(progress, observer, address, run.data(), count,
                            [&] { chip.write(address, run.data(), count); });
                   return true;
               });
}

void DeviceEngine::writeDevice(ChipAccess &chip, const std::vector<uint8_t> &image, OperationObserver &observer)
{
    ProgressCounter progress(chip.size());
    forEachRun(chip.size(), observer, [&](uint32_t address) { return chip.writeRun(address); },
               [&](uint32_t address, uint32_t count) {
                   if (address >= image.size())
                       return false;
                   count = std::min<uint32_t>(count, static_cast<uint32_t>(image.size() - address));
                   const uint8_t *bytes = image.data() + address;
                   runBytes(progress, observer, address, bytes, count, [&] { chip.write(address, bytes, count); });
                   return true;
               });
}

void DeviceEngine::runSteps(ChipAccess &chip, const std::vector<uint8_t> &target,
                            const std::vector<ChangeStep> &steps, OperationObserver &observer)
{
    StepProgress progress(steps);
    for (std::size_t next = 0; next < steps.size();) {
        const ChangeStep &step = steps[next];
        if (step.erases()) {
            eraseStep(chip, step, progress, observer);
            ++next;
        } else if (step.action == ChangeStep::Action::FillChip) {
            fillStep(chip, target, step, progress, observer);
            ++next;
        } else if (chip.takesPageBatches()) {
            const std::size_t end = batchEnd(steps, next);
            programBatch(chip, target, step, steps[end - 1], progress, observer);
            next = end;
        } else {
            programStep(chip, target, step, progress, observer);
            ++next;
        }
    }
}
