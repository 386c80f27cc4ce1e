#include "ChangeRecord.h"

#include "ChipAddress.h"

#include <algorithm>

ChangeRecord::ChangeRecord(uint32_t chipSize) : size_(chipSize)
{
}

void ChangeRecord::beginBackup(const std::string &label)
{
    stage_ = Stage::Backup;
    label_ = label;
    passSent_ = false;
}

void ChangeRecord::beginChange(const std::string &label, const std::string &brings, const std::string &rest,
                               std::vector<ChangeStep> planned)
{
    stage_ = Stage::Change;
    label_ = label;
    brings_ = brings;
    rest_ = rest;
    planned_ = std::move(planned);
    passSent_ = false;
}

void ChangeRecord::endChange(const std::string &holdsNow)
{
    holds_ = holdsNow;
    passSent_ = false;
}

void ChangeRecord::beginReadBack(const std::string &label)
{
    stage_ = Stage::ReadBack;
    label_ = label;
    passSent_ = false;
}

void ChangeRecord::sent(uint32_t address, uint32_t count)
{
    passSent_ = true;
    lastStart_ = address;
    lastEnd_ = address + count;
    if (stage_ == Stage::Change)
        changed_ = true;
    eraseDone_ = true;
}

void ChangeRecord::erasing(uint32_t address, uint32_t count)
{
    sent(address, 0);
    erased_.push_back({address, address + count});
    eraseDone_ = false;
}

std::string ChangeRecord::address(uint32_t value) const
{
    return ChipAddress::text(value, size_);
}

std::string ChangeRecord::rangeText(uint32_t from, uint32_t to, const std::string &holds) const
{
    return ", " + address(from) + " to " + address(to - 1) + " " + holds;
}

// What lies past the last run: the blocks erased and not yet written, and around them the rest.
std::string ChangeRecord::restText() const
{
    std::string text;
    uint32_t from = lastEnd_;
    for (const Range &range : erased_) {
        if (range.to <= from)
            continue;
        if (range.from > from)
            text += rangeText(from, range.from, rest_);
        const bool inFlight = &range == &erased_.back() && !eraseDone_;
        text += rangeText(std::max(from, range.from), range.to,
                          inFlight ? "being erased (some bytes may hold FF, not their old contents)"
                                   : "erased and not yet written (they hold FF, not their old contents)");
        from = range.to;
    }
    if (from < size_)
        text += rangeText(from, size_, rest_);
    return text.empty() ? text : text + pendingText();
}

std::string ChangeRecord::pendingText() const
{
    if (planned_.empty())
        return {};
    unsigned pending = 0;
    for (const ChangeStep &step : planned_)
        pending += !step.erases() && step.address >= lastEnd_ ? 1 : 0;
    return pending == 0 ? ", as it is to be"
                        : " (" + std::to_string(pending) + (pending == 1 ? " page" : " pages")
                              + " of it still to be written)";
}

std::string ChangeRecord::backupText() const
{
    return backup_.empty() ? "; no backup was made" : "; what it held before is in '" + backup_ + "'";
}

std::string ChangeRecord::stopped() const
{
    const std::string at = passSent_ ? " stopped at " + address(lastStart_) : " stopped";
    switch (stage_) {
    case Stage::None:
        return {};
    case Stage::Backup:
        return label_ + at + ": no backup was made, and the chip was not touched";
    case Stage::Change:
        if (passSent_) {
            const std::string reached =
                lastEnd_ == 0 ? "" : rangeText(0, std::min(lastEnd_, size_), "may hold " + brings_);
            return label_ + at + ": the chip was left partly changed (" + (reached + restText()).substr(2) + ")"
                   + backupText();
        }
        if (holds_.empty())
            return label_ + at + " before its first byte: the chip was not changed";
        return label_ + at + " before its first byte: the chip holds " + holds_ + backupText();
    case Stage::ReadBack:
        return label_ + at + ": the chip holds " + holds_ + " (written in full, not checked)" + backupText();
    }
    return {};
}
