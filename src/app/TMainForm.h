#pragma once

#include "TMainFormUi.h"

#include "AddressFields.h"
#include "AdapterChoice.h"
#include "ByteFile.h"
#include "ChipChange.h"
#include "ConfigFile.h"
#include "OperationGate.h"
#include "UpDownControl.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class ChipAccess;
class ChipLock;
class OutputFile;
class QLabel;
class QCloseEvent;
class QFileDialog;
class SimulatedSocket;
struct DeviceEntry;

// The main window: menus, the page view with the Edit group, and the R/W group.
class TMainForm : public QMainWindow, public TMainFormUi {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    void FormCreate(QObject *Sender);
    void ClearView();
    void ClearHexCells();
    void ClearCharCells();

    void Setup1Click(QObject *Sender);
    void Adapter1Click(QObject *Sender);
    void About1Click(QObject *Sender);
    void Exit2Click(QObject *Sender);

    void ScrollText1End(QObject *Sender);
    void Device24C1Click(QObject *Sender);
    void DeviceSDA2Click(QObject *Sender);
    void Setup2Click(QObject *Sender);
    void RW1Click(QObject *Sender);
    void Edit2Click(QObject *Sender);

    // The page view: page offset = page number * 256.
    void ShowPage(int32_t offset);
    void StorePage(int32_t offset);
    void ShowImage();
    void UpDown1Click(QObject *Sender, UpDownControl::Button Button);
    void HexGrid1SelectCell(QObject *Sender, int ACol, int ARow, bool &CanSelect);
    void ConfirmBtnClick(QObject *Sender);

    void N24c021Click(QObject *Sender);
    void N24c041Click(QObject *Sender);
    void N24c081Click(QObject *Sender);
    void N24c161Click(QObject *Sender);
    void SDA35261Click(QObject *Sender);
    void SDA35461Click(QObject *Sender);
    void SDA35861Click(QObject *Sender);

    void LockControls();
    void UnlockControls();
    void Timer1Timer(QObject *Sender);
    void ReadBtnClick(QObject *Sender);
    void WriteBtnClick(QObject *Sender);
    void FillDevice(uint8_t value, bool erase);
    void BitBtn2Click(QObject *Sender);
    void BitBtn4Click(QObject *Sender);
    void BitBtn6Click(QObject *Sender);

    void CreateWorkFile();
    void File21Click(QObject *Sender);
    void Save1Click(QObject *Sender);

    void LoadConfig();
    void SaveConfig();
    // The adapter setting in force, as LoadConfig read it.
    const AdapterSetting &adapterSetting() const { return adapterSetting_; }
    // The built-in simulator's socket, behind its CH341A and I2C bus models too.
    SimulatedSocket &simulatedSocket() const { return *simulatedSocket_; }
    int deviceAddressDigits() const;

    ByteFile WorkFile;
    bool ImageLoaded = false;
    int32_t CurrentOffset = 0;

    QFileDialog *OpenDialog1 = nullptr;
    QFileDialog *SaveDialog1 = nullptr;

protected:
    // A close request made while a device operation runs takes effect when it has finished.
    void closeEvent(QCloseEvent *event) override;

private:
    void connectEvents();
    void connectDeviceEvents();
    void showHelp(const QString &caption, const QString &text);
    // Installs the adapter for the configured base in PortIO and says which one in the
    // status line; a real port that cannot be opened leaves no adapter and says why.
    void chooseAdapter(const AdapterSetting &setting, const std::string &settingProblem);

    void showCurrentOffset(int row, int column);
    // The page selector reaches the last page of the image (at least page 100, as always);
    // the offset fields and the row labels get the digits its last address needs.
    void fitPageRange(uint64_t imageLength);
    // The working file is kept under a bare name; this is where it was last opened.
    void noteWorkFilePath();
    bool isOpenWorkFile(const QString &file) const;
    void copyWorkFileTo(const QString &file);
    // Commits bytes as the working file at location (a path from WorkFileLocation).
    void replaceWorkFile(OutputFile &replacement, const std::vector<uint8_t> &bytes,
                         const std::string &location);

    QString workFilePath_;

    // The built-in adapter's socket; it outlives adapter changes so its chip stays in.
    std::unique_ptr<SimulatedSocket> simulatedSocket_;

    void selectDevice(const std::string &menuItem);
    // The type chosen last (the first of the catalogue before any choice).
    const DeviceEntry &device() const;
    // How the engine reaches the chosen type on the adapter in use, for one operation.
    std::unique_ptr<ChipAccess> chipAccess() const;
    bool simulatorInUse() const;
    // Refuses a device operation before it touches anything when no adapter is installed.
    void requireAdapter() const;
    // Before the first change on a Linux I2C bus: the user's yes. False stops the operation.
    bool confirmSharedBus();
    void operationsRunning(bool running);
    // The adapter (or the simulated chip's file) held for one operation, and the simulated
    // chip read again from its file under the hold: another Kavlet may have changed it.
    std::unique_ptr<ChipLock> holdChip();
    // Write, erase and fill: the guarded change (backup, change, read-back) with the window's
    // display; the working file then holds the read-back and the page view shows it.
    void runChangingPass(ChipChange::Request request);
    // After the change: the read-back (or, when it failed, the image that was to be written)
    // becomes the working file; a failure there says that the chip was changed all the same.
    void keepReadBack(const ChipChange::Request &request, const ChipChange::Outcome &outcome);
    // "Backup in '/home/u/.local/share/kavlet/backups/24C02-....bin'", or nothing.
    void showBackup(const QString &note);
    void finishOperation(const ChipChange::Outcome &outcome);
    // After an error ended an operation: the window unlocked, the status panel back to the
    // device's name, "Operation failed" on the meter until the error box is closed. Returns
    // what the error message should add.
    QString operationFailed();

    OperationGate operations_{[this](bool running) { operationsRunning(running); }};
    bool closeRequested_ = false;
    AdapterChoice adapter_;
    AdapterSetting adapterSetting_;
    bool sharedBusConfirmed_ = false;
    std::unique_ptr<AddressFields> addressFields_; // made once the fields are there
    bool controlsLocked_ = false;
    QPointer<QWidget> focusBefore_;
    QString partlyChanged_;
    QLabel *backupStatus_ = nullptr;
    // The catalogue entry last chosen; the simulated socket holds its chip.
    const DeviceEntry *selectedDevice_ = nullptr;
};

extern TMainForm *MainForm;
