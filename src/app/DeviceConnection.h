#pragma once

#include "AdapterChoice.h"
#include "AdapterSetting.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ChipAccess;
class ChipLock;
class QLabel;
class QLineEdit;
class QWidget;
class SimulatedSocket;
struct ChipSite;
struct DeviceEntry;

// How the main window reaches a chip: Kavlet.INI's port and adapter applied (the Port field and
// the adapter's status line show them), the chip type chosen, and for one operation the access,
// the lock and the simulated socket's file; where several parts answer the flash's ID, which.
class DeviceConnection {
public:
    DeviceConnection(QLineEdit *portField, QLabel *adapterStatus);
    ~DeviceConnection();

    // Reads Kavlet.INI and installs the adapter it names.
    void loadConfig();
    void saveConfig();
    // The adapter setting in force, as loadConfig read it.
    const AdapterSetting &setting() const { return setting_; }
    // The built-in simulator's socket; it outlives adapter changes so its chip stays in.
    SimulatedSocket &simulatedSocket() const { return *simulatedSocket_; }
    bool simulatorInUse() const { return adapter_.simulated; }
    const AdapterChoice &adapter() const { return adapter_; }
    // A 93Cxx's supply in millivolts, as Kavlet.INI's [Microwire] Supply= keeps it.
    unsigned microwireSupply() const { return supply_; }
    // Used from now on and kept in Kavlet.INI; throws IoError when the file cannot be written
    // (the supply is used all the same).
    void setMicrowireSupply(unsigned millivolts);

    // The chip goes into the simulated socket first: a chip file that cannot be read leaves the
    // selection as it was. A new choice has its parts said again (announceParts).
    void select(const DeviceEntry &entry);
    bool deviceSelected() const { return selected_ != nullptr; }
    // The type chosen last (the first of the catalogue before any choice). A flash that only
    // its SFDP table sizes is asked its size when chosen: an error then leaves the choice as
    // it was.
    const DeviceEntry &device() const;
    uint32_t deviceBytes() const;
    int addressDigits() const;

    // Refuses a device operation before it touches anything when no adapter is installed.
    void requireAdapter() const;
    // Before the first change on a Linux I2C bus: the user's yes. False stops the operation.
    bool confirmSharedBus(QWidget *parent);
    // How the engine reaches the chosen type on the adapter in use, for one operation;
    // unprotect: a SPI memory's block protection is lifted for it and put back after. Throws
    // when the chip is no longer of the size it was chosen at.
    std::unique_ptr<ChipAccess> chipAccess(bool unprotect = false);
    // The fast reader for backups and comparisons.
    std::unique_ptr<ChipAccess> pageReader() const;
    // The adapter (or the simulated chip's file) held for one operation, and the simulated
    // chip read again from its file under the hold: another Kavlet may have changed it.
    // whileWaiting runs between tries while another Kavlet holds it, and may throw to give up.
    std::unique_ptr<ChipLock> holdChip(const std::function<void()> &whileWaiting);
    ChipSite site(ChipAccess &chip, ChipAccess &reader);
    // Where the flash last reached answers an ID several parts share, a box says which and what
    // tells them apart, once for the chip type chosen on the adapter in use.
    void announceParts(QWidget *parent);

private:
    // Installs the adapter for the configured base in PortIO and says which one in the status
    // line; a real port that cannot be opened leaves no adapter and says why.
    void chooseAdapter(const AdapterSetting &setting, const std::string &settingProblem);
    uint32_t measure(const DeviceEntry &entry, std::string &parts);
    // Kept for announceParts, and whole in the status line's tool tip.
    void noteParts(const std::string &parts);

    QLineEdit *portField_;
    QLabel *adapterStatus_;
    // What the status line says of the adapter chosen.
    QString status_;
    std::unique_ptr<SimulatedSocket> simulatedSocket_;
    AdapterChoice adapter_;
    AdapterSetting setting_;
    bool sharedBusConfirmed_ = false;
    QString parts_;
    QString partsAnnounced_;
    const DeviceEntry *selected_ = nullptr;
    uint32_t bytes_ = 0;
    unsigned supply_ = 3300;
};

// The main window's connection, which the Setup and Adapter dialogs load again after OK.
extern DeviceConnection *WindowConnection;
