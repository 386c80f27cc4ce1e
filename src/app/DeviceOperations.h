#pragma once

#include "ChipChange.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class ByteFile;
class ChipAccess;
class DeviceConnection;
class OperationGate;
class QLabel;
class QWidget;
class SpiProtectedError;
class TMainFormUi;
class WorkImage;

// The R/W group's operations in the window: read, write, erase and fill inside the operation
// frame (controls locked, meter and status panel, the working file replaced by what the chip
// holds), and what an error that ends one leaves on the window.
class DeviceOperations {
public:
    struct Window {
        QWidget *owner;      // of the message boxes
        TMainFormUi &ui;
        QLabel *backupStatus; // where the last change's backup went
        std::function<void()> showImage;
    };
    DeviceOperations(Window window, DeviceConnection &connection, WorkImage &image, ByteFile &workFile,
                     const bool &imageLoaded, OperationGate &gate);

    void read();
    void write();
    void fill(uint8_t value, bool erase);
    // Reads what identifies the chip and a spread of it, and reports whether the reads agree.
    void checkConnection();

    void lockControls();
    void unlockControls();
    // After an error ended an operation: the window unlocked, the status panel back to the
    // device's name, "Operation failed" on the meter until the error box is closed. Returns
    // what the error message should add.
    QString failed();
    // After a stop the user or a signal asked for: the window as after an error, "Operation
    // stopped" on the meter, and what the chip holds now on the status line. Returns that report
    // ("Writing stopped at 01C0: the chip was left partly changed (...)").
    QString stopped();

private:
    // One pass of Read Device over the chip, with the frame's display.
    std::vector<uint8_t> readPass(ChipAccess &chip);
    // The status line after a read: its size and CRC-32, and whether two reads agreed.
    void showReadSum(const std::vector<uint8_t> &bytes, bool confirmed);
    // A second pass that must read what the first did; throws UnstableReadError where not.
    void confirmRead(ChipAccess &chip, const std::vector<uint8_t> &bytes);
    // Write, erase and fill: the guarded change (backup, change, read-back) with the window's
    // display; the working file then holds the read-back and the page view shows it. A chip
    // whose blocks are protected is changed only when the user says to lift the protection
    // (unprotect), for that one change.
    void runChangingPass(const ChipChange::Request &request);
    void runGuardedChange(ChipChange::Request request, bool unprotect);
    bool askToUnprotect(const SpiProtectedError &refusal);
    // The user called the operation off before anything was touched.
    void cancelled();
    // After the change: the read-back (or, when it failed, the image that was to be written)
    // becomes the working file; a failure there says that the chip was changed all the same.
    void keepReadBack(const ChipChange::Request &request, const ChipChange::Outcome &outcome);
    // "Backup in '/home/u/.local/share/kavlet/backups/24C02-....bin'", or nothing.
    void showBackup(const QString &note, const QString &summary = QString());
    static QString summaryOf(const ChipChange::Request &request, const ChipChange::Outcome &outcome);
    void finish(const ChipChange::Outcome &outcome);
    // The window unlocked after an operation that did not finish, caption on the meter.
    void release(const QString &caption);

    Window window_;
    DeviceConnection &connection_;
    WorkImage &image_;
    ByteFile &workFile_;
    const bool &imageLoaded_;
    OperationGate &gate_;
    bool controlsLocked_ = false;
    QString partlyChanged_;
    QString failureNote_; // for the status line after the error, when it says more than the box's caption
};
