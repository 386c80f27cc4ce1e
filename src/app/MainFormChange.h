#pragma once

#include "ChipChange.h"
#include "MainFormObserver.h"
#include "StoppableObserver.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

class OperationGate;
class TMainFormUi;

// What the main window shows while the guarded change runs: each pass with the status text,
// meter colour and captions the classic operations show (the erase as "Erase...", the closing
// read as "Reading..." with its timer), and a note of the backup and of a stop. A stop asked
// for at the gate ends the change at its next step, in a wait for the lock too.
class MainFormChange : public ChipChange::Observer {
public:
    // Once the backup is saved, before the chip changes: keeps what must not be lost with the
    // working file, returning where (or nothing).
    using KeepBeside = std::function<std::string(const std::string &backupPath)>;

    // Addresses show with addressDigits digits, enough for the chip's last one.
    MainFormChange(TMainFormUi &ui, int addressDigits, const OperationGate &gate, KeepBeside keepBeside);

    // "Backup in '/home/u/.local/share/kavlet/backups/24C02-....bin'", and "; the edited image
    // in '...'" when one was kept; empty before the backup is made.
    const QString &backupNote() const { return backupNote_; }
    // What the chip holds after a stop; empty while none happened.
    const QString &stopNote() const { return stopNote_; }

    OperationObserver &beginPass(ChipChange::Pass pass, const std::string &label, uint32_t total) override;
    void endPass(ChipChange::Pass pass) override;
    void backupSaved(const std::string &path, const std::vector<uint8_t> &bytes) override;
    void stopped(const std::string &whatTheChipHolds) override;
    void waiting() override;

    static QString statusFor(ChipChange::Pass pass, const std::string &label);

private:
    void dropObserver();

    TMainFormUi &ui_;
    int addressDigits_;
    const OperationGate &gate_;
    KeepBeside keepBeside_;
    std::optional<MainFormObserver> observer_;
    std::optional<StoppableObserver> stoppable_;
    QString keptStatus_;
    QString backupNote_;
    QString stopNote_;
};
