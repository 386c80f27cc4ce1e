#pragma once

#include "ChangeStep.h"

#include <cstdint>
#include <string>
#include <vector>

// What a change has sent to a chip so far, kept as it goes, and what the chip holds when the
// change stops at that point: the range a run may have reached, the blocks erased and not yet
// written, what the rest holds, and where the backup is.
class ChangeRecord {
public:
    explicit ChangeRecord(uint32_t chipSize);

    void beginBackup(const std::string &label);
    // The read before the change is done: a failure from here to the change is no stop.
    void endBackup() { stage_ = Stage::None; }
    // The backup's path; empty when none was asked for.
    void setBackup(const std::string &path) { backup_ = path; }
    // A pass that changes the chip: what it brings where it has been ("the new image", "FF")
    // and what the addresses it has not reached hold meanwhile. Planned: the steps the pass
    // will run when it changes only some pages, so a stop can tell how many are still to come.
    void beginChange(const std::string &label, const std::string &brings, const std::string &rest,
                     std::vector<ChangeStep> planned = {});
    // The pass ran to its end: the chip now holds what it brought everywhere.
    void endChange(const std::string &holdsNow);
    void beginReadBack(const std::string &label);

    // Called before each run goes out: from here on it may have reached the chip.
    void sent(uint32_t address, uint32_t count);
    // Called before an erase goes out, and once the chip reports it done. The steps of a change
    // go in address order: everything below an erase is as the change left it.
    void erasing(uint32_t address, uint32_t count);
    void erased() { eraseDone_ = true; }
    // Whether any byte may have reached the chip.
    bool changed() const { return changed_; }

    // "Writing stopped at 01C0: the chip was left partly changed (0000 to 01FF may hold the
    // new image, 0200 to 07FF FF (erased)); what it held before is in '...'"; empty outside
    // the passes. Blocks erased and not yet written are named as such: they hold FF, not what
    // they held before.
    std::string stopped() const;

private:
    enum class Stage { None, Backup, Change, ReadBack };
    std::string address(uint32_t value) const;
    std::string restText() const;
    std::string rangeText(uint32_t from, uint32_t to, const std::string &holds) const;
    std::string pendingText() const;
    std::string backupText() const;

    uint32_t size_;
    Stage stage_ = Stage::None;
    std::string label_;
    std::string brings_;
    std::string rest_;
    std::string holds_; // after the last pass that ran to its end; empty while none has
    std::string backup_;
    std::vector<ChangeStep> planned_;
    struct Range {
        uint32_t from;
        uint32_t to;
    };
    std::vector<Range> erased_; // in address order, each erase as it went out
    bool eraseDone_ = true;
    bool changed_ = false;
    bool passSent_ = false;
    uint32_t lastStart_ = 0;
    uint32_t lastEnd_ = 0;
};
