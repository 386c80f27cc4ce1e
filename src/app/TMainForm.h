#pragma once

#include "TMainFormUi.h"

#include "AddressFields.h"
#include "ByteFile.h"
#include "AdapterSetting.h"
#include "OperationGate.h"
#include "UpDownControl.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DeviceConnection;
class DeviceOperations;
class PageView;
class QCloseEvent;
class QFileDialog;
class SimulatedSocket;
class WorkImage;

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
    // Asks the running operation to stop at its next step; it ends with a report of what the
    // chip holds.
    void StopButtonClick(QObject *Sender);
    // SIGTERM, SIGHUP or SIGINT: a running operation stops as by the Stop button, its report
    // goes to the standard error, and the program ends with Interruption::kExitStatus; with
    // none running, the window closes as by its close box.
    void stopForSignal();
    void Check1Click(QObject *Sender);

    void CreateWorkFile();
    void File21Click(QObject *Sender);
    void Save1Click(QObject *Sender);

    void LoadConfig();
    void SaveConfig();
    // The adapter setting in force, as LoadConfig read it.
    const AdapterSetting &adapterSetting() const;
    // The built-in simulator's socket, behind its CH341A and I2C bus models too.
    SimulatedSocket &simulatedSocket() const;

    ByteFile WorkFile;
    bool ImageLoaded = false;
    int32_t CurrentOffset = 0;

    QFileDialog *OpenDialog1 = nullptr;
    QFileDialog *SaveDialog1 = nullptr;

protected:
    // A close request made while a device operation runs asks whether to stop it: No keeps it
    // running, Yes stops it, reports and then closes.
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectEvents();
    void connectDeviceEvents();
    void showHelp(const QString &caption, const QString &text);
    void selectDevice(const std::string &menuItem);
    // Typed into the Edit group: the page selector moved there as by its arrows; an address's
    // cell selected on its page.
    void goToPage(int page);
    void goToAddress(int32_t address);
    void operationsRunning(bool running);
    // A device operation's handler, with what ends it: an error or a stop reported (the window
    // usable after), then the close or the exit that was asked for meanwhile.
    void runOperation(const std::function<void()> &operation);
    void reportStop();
    static void tellStandardError(const QString &message);
    bool askToStop();
    // A box left open would hold the operation, or the close, until someone answers it.
    static void rejectDialogs();
    // The adapter's line wraps a long text (a settings problem) whole; the window grows with
    // the status bar, so the controls above keep their room.
    void showSupply();
    void fitStatusLine();
    void keepClientRoom();

    OperationGate operations_{[this](bool running) { operationsRunning(running); }};
    bool closeRequested_ = false;
    bool signalled_ = false;
    int statusLineHeight_ = 0;
    int statusLineExtra_ = 0;
    QPointer<QWidget> focusBefore_;
    // Made once the controls are there.
    std::unique_ptr<AddressFields> addressFields_;
    std::unique_ptr<DeviceConnection> connection_;
    std::unique_ptr<WorkImage> workImage_;
    std::unique_ptr<PageView> pageView_;
    std::unique_ptr<DeviceOperations> deviceOperations_;
};

extern TMainForm *MainForm;
