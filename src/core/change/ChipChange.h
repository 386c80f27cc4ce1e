#pragma once

#include "AddressRange.h"
#include "ChangeRecord.h"
#include "ChangeStep.h"
#include "DeviceVerifier.h"
#include "MemoryGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

class BackupStore;
class ChipAccess;
class OperationObserver;
struct ChipSite;

// The one way a chip is changed, by the window and kavlet-cli alike, for write, erase and fill:
// the image checked -> the lock -> the backup -> the plan -> the touched blocks read again ->
// the backup kept -> the change -> the read-back. On a stop, the
// observer hears what the chip holds now, computed from what was sent.
class ChipChange {
public:
    enum class Kind { Write, Erase, Fill };
    // A memory that needs erasing is erased by its erase commands, never by writing FF.
    enum class Method {
        ByteMode,     // erase first, then every byte: the classic operations
        ChangedPages, // after reading the chip, only what differs: ChangePlanner's steps
        AllPages,     // every page without reading the chip first (all of it erased first where needed)
    };
    // Confirm: the blocks the change will erase or overwrite, read again after the backup.
    enum class Pass { Backup, Compare, Confirm, Erase, Fill, Write, ReadBack };

    struct Request {
        Kind kind = Kind::Write;
        std::vector<uint8_t> image; // Write
        uint8_t value = 0xFF;       // Fill
        Method method = Method::ByteMode;
        BackupStore *backups = nullptr; // none: no backup
        std::vector<std::string> inputs;  // files the run reads: never pruned from the backups
    };

    struct Outcome {
        std::vector<uint8_t> before; // what the chip held; empty when it was not read
        std::vector<uint8_t> readBack;
        VerifyResult verify;
        std::string backupPath;
        uint32_t pagesWritten = 0; // the page methods only
        uint32_t pages = 0;
        // The page methods only: what the erase commands took to FF, the whole chip counting as
        // one block; and of the pages not written, how many were left as erased (FF in the target).
        uint32_t erasedBlocks = 0;
        uint32_t erasedBytes = 0;
        bool erasedWholeChip = false;
        uint32_t pagesLeftErased = 0;
        // The chip's own command set every page at once (a fill).
        bool filledWholeChip = false;
        // An erase or fill: why the chip's whole-chip commands went unused, if something kept
        // them back ("word by word: ...").
        std::string wholeChipNote;
        // The read-back differs from the target but equals what the chip held before.
        bool keptOldContents() const;
        // "Wrote 3 of 512 pages (the rest already held the image); verified 32768 bytes",
        // "Erased the whole chip (4194304 bytes) and wrote 0 of 16384 pages (the erase left every
        // page FF); verified 4194304 bytes".
        std::string pagesSummary(const std::string &target) const;
        // What a failed read-back means: "Verify failed: ..." or, when the chip kept its old
        // contents, that and its write-protect pin.
        std::string failure(const std::string &chipName) const;
    };

    class Observer {
    public:
        virtual ~Observer() = default;
        // Label: "Backing up", "Erasing", "Writing", "Filling 00", "Reading back"; total: the
        // bytes the pass handles (the chip's size, or what a page pass sends).
        virtual OperationObserver &beginPass(Pass pass, const std::string &label, uint32_t total) = 0;
        virtual void endPass(Pass pass) = 0;
        virtual void backupSaved(const std::string &path, const std::vector<uint8_t> &bytes) = 0;
        // A change stopped by an error or an interruption, before it goes on to the caller.
        virtual void stopped(const std::string &whatTheChipHolds) = 0;
        // Between tries for a lock another Kavlet holds; may throw to give up.
        virtual void waiting() = 0;
    };

    ChipChange(ChipSite &site, Observer &observer);
    // Refuses an image ImageFit refuses before anything is touched (std::invalid_argument).
    // With a backup, the bytes the change will erase or overwrite are read twice; when the two
    // reads disagree, nothing is changed or kept (UnstableReadError naming what differed).
    Outcome run(const Request &request);

private:
    std::vector<ChangeStep> plan(const Request &request, const std::vector<uint8_t> &target,
                                 const std::vector<uint8_t> &before) const;
    // Reads ranges again and refuses the change when they differ from before.
    void confirm(const std::vector<AddressRange> &ranges, const std::vector<uint8_t> &before);
    void saveBackup(const Request &request, Outcome &outcome);
    void changeChip(const Request &request, const std::vector<uint8_t> &target, const std::vector<ChangeStep> &steps,
                    Outcome &outcome);
    void byteMode(const Request &request);
    void erase(ChipAccess &chip, const MemoryGeometry &geometry, OperationObserver &observer);
    void pages(const Request &request, const std::vector<uint8_t> &target, const std::vector<ChangeStep> &steps,
               Outcome &outcome);
    std::vector<uint8_t> readPass(Pass pass, const std::string &label);
    template <typename Body>
    void changePass(Pass pass, const std::string &label, Body body);
    // total: the bytes the pass sends.
    template <typename Body>
    void changePass(Pass pass, const std::string &label, Body body, uint32_t total);
    void keepAfterStop();
    // Puts back the protection the change lifted; after a stop a failure is returned to be
    // reported (empty: put back), not thrown.
    void restoreChip();
    std::string restoreAfterStop();

    ChipSite &site_;
    Observer &observer_;
    ChangeRecord record_;
};
