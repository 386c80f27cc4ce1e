#include "ChangeRecord.h"

#include "HexDigits.h"

#include <algorithm>

ChangeRecord::ChangeRecord(uint32_t chipSize) : size_(chipSize), digits_(chipSize > 0x10000 ? 5 : 4)
{
}

void ChangeRecord::beginBackup(const std::string &label)
{
    stage_ = Stage::Backup;
    label_ = label;
    passSent_ = false;
}

void ChangeRecord::beginChange(const std::string &label, const std::string &brings, const std::string &rest,
                               std::vector<Run> planned)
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
}

std::string ChangeRecord::address(uint32_t value) const
{
    return hexDigits(value, digits_);
}

std::string ChangeRecord::restText() const
{
    if (lastEnd_ >= size_)
        return {};
    std::string text = ", " + address(lastEnd_) + " to " + address(size_ - 1) + " " + rest_;
    if (planned_.empty())
        return text;
    unsigned pending = 0;
    for (const Run &run : planned_)
        pending += run.address >= lastEnd_ ? 1 : 0;
    return text + (pending == 0 ? ", as it is to be"
                                : " (" + std::to_string(pending) + (pending == 1 ? " page" : " pages")
                                      + " of it still to be written)");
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
        if (passSent_)
            return label_ + at + ": the chip was left partly changed (" + address(0) + " to "
                   + address(std::min(lastEnd_, size_) - 1) + " may hold " + brings_ + restText() + ")"
                   + backupText();
        if (holds_.empty())
            return label_ + at + " before its first byte: the chip was not changed";
        return label_ + at + " before its first byte: the chip holds " + holds_ + backupText();
    case Stage::ReadBack:
        return label_ + at + ": the chip holds " + holds_ + " (written in full, not checked)" + backupText();
    }
    return {};
}
