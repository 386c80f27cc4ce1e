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

private:
    // One pass of Read Device over the chip, with the frame's display.
    std::vector<uint8_t> readPass(ChipAccess &chip);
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
    void showBackup(const QString &note);
    void finish(const ChipChange::Outcome &outcome);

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
