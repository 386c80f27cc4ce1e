#include "TMainForm.h"

#include "DeviceConnection.h"
#include "DeviceOperations.h"
#include "ErrorBox.h"
#include "FileDialogs.h"
#include "PageView.h"
#include "TAboutBox.h"
#include "TAdapterForm.h"
#include "TSetupForm.h"
#include "TypedPlace.h"
#include "WorkImage.h"

#include "DeviceCatalogue.h"
#include "Interruption.h"
#include "SharedState.h"

#include "TALed.h"
#include "TNeatoMeter.h"
#include "THexGrid.h"
#include "TScrollText.h"
#include "Thexedit.h"
#include "Tnumedit.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

TMainForm *MainForm = nullptr;

namespace {

// Line breaks are single carriage returns, as the texts were written.
const char16_t rwHelpText[] =
    u"Device Selected     Indica il tipo di eeprom selezionato\r"
    u"Read Device          Legge i dati dalla eeprom\r"
    u"Write Device          Scrive i dati nella eeprom\r"
    u"Erase Device         Cancella la eeprom\r"
    u"Fill 00                     Scrive nella eeprom il valore 00\r"
    u"Fill FF                     Scrive nella eeprom il valore FF";

const char16_t editHelpText[] =
    u"Next View        Avanzamento pagina di memoria\r"
    u"Offset               Indica la cella di memoria\r"
    u"Edit Enabled     Indica la possibilit\u00e0 di edit\r"
    u"Edit Confirm      Conferma le modifiche apportate nella eeprom";

} // namespace

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setupUi(this);
    addressFields_ = std::make_unique<AddressFields>(hexedit2, hexedit1, numedit3, HexGrid2, HexGrid1, HexGrid3);
    connection_ = std::make_unique<DeviceConnection>(hexedit4, adapterStatus_);
    WindowConnection = connection_.get();
    workImage_ = std::make_unique<WorkImage>(WorkFile, ImageLoaded);
    pageView_ = std::make_unique<PageView>(*this, WorkFile, *workImage_, *addressFields_);
    // Where the last change's backup went, beside the adapter in use.
    auto *backupStatus = new QLabel(this);
    backupStatus->setObjectName(QStringLiteral("BackupStatus"));
    backupStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Cut where the adapter's line needs the room; its tool tip holds it whole.
    backupStatus->setMinimumWidth(1);
    statusBar()->addWidget(backupStatus);
    adapterStatus_->installEventFilter(this);
    // A new text asks the bar to lay out again, and may need another line: fitted once that is done.
    statusBar()->installEventFilter(this);
    deviceOperations_ = std::make_unique<DeviceOperations>(
        DeviceOperations::Window{this, *this, backupStatus, [this] { ShowImage(); }}, *connection_, *workImage_,
        WorkFile, ImageLoaded, operations_);
    OpenDialog1 = FileDialogs::createOpenDialog(this);
    SaveDialog1 = FileDialogs::createSaveDialog(this);
    connectEvents();
    // Start-up goes on after a failed FormCreate; the error is shown as any handler's would be.
    try {
        FormCreate(this);
    } catch (const std::exception &error) {
        showErrorBox(QString::fromUtf8(error.what()));
    }
}

TMainForm::~TMainForm()
{
    if (WindowConnection == connection_.get())
        WindowConnection = nullptr;
}

void TMainForm::connectEvents()
{
    connect(Exit2, &QAction::triggered, this, [this] { Exit2Click(Exit2); });
    connect(Setup1, &QAction::triggered, this, [this] { Setup1Click(Setup1); });
    connect(Adapter1, &QAction::triggered, this, [this] { Adapter1Click(Adapter1); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(About1); });
    connect(Device24C1, &QAction::triggered, this, [this] { Device24C1Click(Device24C1); });
    connect(DeviceSDA2, &QAction::triggered, this, [this] { DeviceSDA2Click(DeviceSDA2); });
    connect(Setup2, &QAction::triggered, this, [this] { Setup2Click(Setup2); });
    connect(RW1, &QAction::triggered, this, [this] { RW1Click(RW1); });
    connect(Edit2, &QAction::triggered, this, [this] { Edit2Click(Edit2); });
    connect(ScrollText1, &TScrollText::OnEnd, this, &TMainForm::ScrollText1End);
    connect(File21, &QAction::triggered, this, [this] { File21Click(File21); });
    connect(Save1, &QAction::triggered, this, [this] { Save1Click(Save1); });
    connect(UpDown1, &UpDownControl::Click, this, &TMainForm::UpDown1Click);
    connect(HexGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (row < 0 || column < 0)
            return;
        bool canSelect = true;
        HexGrid1SelectCell(HexGrid1, column, row, canSelect);
    });
    connect(ConfirmBtn, &QPushButton::clicked, this, [this] { ConfirmBtnClick(ConfirmBtn); });
    // A page or an address typed goes there; the arrows still step.
    const auto lastPage = [this] { return UpDown1->Max(); };
    new TypedPlace(Edit1, TypedPlace::Kind::Page, lastPage, [this](int64_t page) { goToPage(static_cast<int>(page)); });
    new TypedPlace(hexedit1, TypedPlace::Kind::Address, lastPage,
                   [this](int64_t address) { goToAddress(static_cast<int32_t>(address)); });
    connectDeviceEvents();
}

void TMainForm::FormCreate(QObject *)
{
    VersionText = "1.1 1998";
    LoadConfig();
    DeviceType = 1;
    LastBlock = 0;
    ImageLoaded = false;
    ClearView();
}

void TMainForm::ClearView()
{
    pageView_->clear();
    ImageLoaded = false;
}

void TMainForm::ClearHexCells()
{
    pageView_->clearHexCells();
}

void TMainForm::ClearCharCells()
{
    pageView_->clearCharCells();
}

void TMainForm::Setup1Click(QObject *)
{
    SetupForm->exec();
}

void TMainForm::Adapter1Click(QObject *)
{
    AdapterForm->exec();
}

void TMainForm::About1Click(QObject *)
{
    AboutBox->exec();
}

void TMainForm::Exit2Click(QObject *)
{
    close();
}

void TMainForm::ScrollText1End(QObject *)
{
    Panel2->hide();
    Panel3->hide();
}

void TMainForm::Device24C1Click(QObject *)
{
    showHelp(QStringLiteral("Help Device 24C"),
             QStringLiteral("Seleziona il tipo di eeprom della serie 24c (24c02, 24c04 ecc...)"));
}

void TMainForm::DeviceSDA2Click(QObject *)
{
    showHelp(QStringLiteral("Help Device SDA..."),
             QStringLiteral("Seleziona il tipo di eeprom della serie SDA (sda3526, sda3546 ecc..)"));
}

void TMainForm::Setup2Click(QObject *)
{
    showHelp(QStringLiteral("Help Setup"), QStringLiteral("Seleziona la porta parallela (indirizzo)"));
}

void TMainForm::RW1Click(QObject *)
{
    showHelp(QStringLiteral("Help R/W"), QString::fromUtf16(rwHelpText));
}

void TMainForm::Edit2Click(QObject *)
{
    showHelp(QStringLiteral("Edit"), QString::fromUtf16(editHelpText));
}

void TMainForm::showHelp(const QString &caption, const QString &text)
{
    // A message box breaks lines at line feeds only.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Information, caption, shown, QMessageBox::Ok, this);
    box.exec();
}

void TMainForm::ShowPage(int32_t offset)
{
    pageView_->show(offset);
}

void TMainForm::StorePage(int32_t offset)
{
    pageView_->store(offset);
}

void TMainForm::ShowImage()
{
    pageView_->showImage();
    // The page number and the offset follow the view back to page 0.
    Edit1->setText(QString::number(UpDown1->Position()));
    CurrentOffset = pageView_->showCurrentOffset(HexGrid1->currentRow(), HexGrid1->currentColumn());
    workImage_->notePath();
}

void TMainForm::UpDown1Click(QObject *, UpDownControl::Button)
{
    CurrentOffset = pageView_->showCurrentOffset(HexGrid1->currentRow(), HexGrid1->currentColumn());
    if (ImageLoaded) {
        Edit1->setText(QString::number(UpDown1->Position()));
        ShowPage(UpDown1->Position() * 256);
    }
}

void TMainForm::goToPage(int page)
{
    const int old = UpDown1->Position();
    UpDown1->setPosition(page);
    if (page == old) {
        // Edits of the page shown stay.
        Edit1->setText(QString::number(page));
        return;
    }
    UpDown1Click(UpDown1, page > old ? UpDownControl::btNext : UpDownControl::btPrev);
}

void TMainForm::goToAddress(int32_t address)
{
    goToPage(address / 256);
    const int row = address % 256 / 16;
    const int column = address % 16;
    HexGrid1->setCurrentCell(row, column);
    // Also where the cell was current already.
    CurrentOffset = pageView_->showCurrentOffset(row, column);
}

void TMainForm::HexGrid1SelectCell(QObject *, int ACol, int ARow, bool &)
{
    pageView_->selectCell(ACol, ARow);
    CurrentOffset = pageView_->showCurrentOffset(ARow, ACol);
}

void TMainForm::ConfirmBtnClick(QObject *)
{
    StorePage(UpDown1->Position() * 256);
}

void TMainForm::CreateWorkFile()
{
    workImage_->create();
}

void TMainForm::File21Click(QObject *)
{
    const QString chosen = FileDialogs::choose(OpenDialog1);
    if (chosen.isEmpty())
        return;
    workImage_->load(chosen);
    ShowImage();
}

void TMainForm::Save1Click(QObject *)
{
    if (!ImageLoaded)
        return;
    const QString chosen = FileDialogs::choose(SaveDialog1);
    if (!chosen.isEmpty())
        workImage_->save(chosen);
}

void TMainForm::LoadConfig()
{
    connection_->loadConfig();
    showSupply();
    fitStatusLine();
}

// The supply in use checked; one Kavlet.INI gives that neither item is shown in the menu's title.
void TMainForm::showSupply()
{
    const unsigned millivolts = connection_->microwireSupply();
    Supply33->setChecked(millivolts == 3300);
    Supply5->setChecked(millivolts == 5000);
    const bool other = millivolts != 3300 && millivolts != 5000;
    MicrowireSupply1->setTitle(other ? QStringLiteral("&Supply (%1 V, from Kavlet.INI)").arg(millivolts / 1000.0)
                                     : QStringLiteral("&Supply"));
}

void TMainForm::fitStatusLine()
{
    // Only once shown: before, the label has no width of its own yet. Its height on one line
    // is taken while it has no minimum of ours.
    if (!isVisible())
        return;
    // The adapter's line keeps its text on one line where the bar has the room.
    adapterStatus_->setMinimumWidth(std::min(adapterStatus_->sizeHint().width(), statusBar()->width() * 3 / 4));
    if (adapterStatus_->minimumHeight() == 0)
        statusLineHeight_ = adapterStatus_->height();
    const int extra = std::max(0, adapterStatus_->heightForWidth(adapterStatus_->width()) - statusLineHeight_);
    if (extra == statusLineExtra_) {
        keepClientRoom();
        return;
    }
    adapterStatus_->setMinimumHeight(extra > 0 ? statusLineHeight_ + extra : 0);
    // The room a longer text takes is given back by keepClientRoom, whichever made the line
    // grow first (the label's own height for its width, or this minimum).
    if (extra < statusLineExtra_ && !isMaximized() && !isFullScreen())
        resize(width(), height() + extra - statusLineExtra_);
    statusLineExtra_ = extra;
    keepClientRoom();
}

// Whatever the status line took from it at the first layout, the client area gets back. A
// window asked to open maximized stays as it was made where nothing maximizes it (no window
// manager): it grows too, where the screen has the room.
void TMainForm::keepClientRoom()
{
    if (isFullScreen())
        return;
    layout()->activate();
    const int missing = TMainFormUi::kClientHeight - centralWidget()->height();
    if (missing <= 0)
        return;
    if (isMaximized() && frameGeometry().height() + missing > screen()->availableGeometry().height())
        return;
    resize(width(), height() + missing);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == adapterStatus_ && event->type() == QEvent::Resize)
        fitStatusLine();
    if (watched == statusBar() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &TMainForm::fitStatusLine, Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SaveConfig()
{
    connection_->saveConfig();
}

const AdapterSetting &TMainForm::adapterSetting() const
{
    return connection_->setting();
}

SimulatedSocket &TMainForm::simulatedSocket() const
{
    return connection_->simulatedSocket();
}

void TMainForm::connectDeviceEvents()
{
    const std::pair<QAction *, void (TMainForm::*)(QObject *)> menuItems[] = {
        {N24c021, &TMainForm::N24c021Click},   {N24c041, &TMainForm::N24c041Click},
        {N24c081, &TMainForm::N24c081Click},   {N24c161, &TMainForm::N24c161Click},
        {SDA35261, &TMainForm::SDA35261Click}, {SDA35461, &TMainForm::SDA35461Click},
        {SDA35861, &TMainForm::SDA35861Click},
    };
    for (const auto &[item, handler] : menuItems)
        connect(item, &QAction::triggered, this,
                [this, item = item, handler = handler] { (this->*handler)(item); });
    const std::pair<QPushButton *, void (TMainForm::*)(QObject *)> buttons[] = {
        {ReadBtn, &TMainForm::ReadBtnClick}, {Writebtn, &TMainForm::WriteBtnClick},
        {BitBtn2, &TMainForm::BitBtn2Click}, {BitBtn4, &TMainForm::BitBtn4Click},
        {BitBtn6, &TMainForm::BitBtn6Click},
    };
    for (const auto &[button, handler] : buttons)
        connect(button, &QPushButton::clicked, this,
                [this, button = button, handler = handler] { runOperation([&] { (this->*handler)(button); }); });
    connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(StopButton); });
    connect(Check1, &QAction::triggered, this, [this] { runOperation([this] { Check1Click(Check1); }); });
    for (QMenu *menu : {OtherSizes1, DeviceMicrowire1}) {
        for (QAction *item : menu->actions()) {
            if (!item->menu() && !item->isSeparator())
                connect(item, &QAction::triggered, this,
                        [this, item] { selectDevice(item->objectName().toStdString()); });
        }
    }
    for (const auto &[item, millivolts] : {std::pair{Supply33, 3300u}, std::pair{Supply5, 5000u}}) {
        connect(item, &QAction::triggered, this,
                [this, millivolts = millivolts] {
                    runOperation([&] { connection_->setMicrowireSupply(millivolts); });
                    showSupply();
                });
    }
    for (QAction *family : DeviceSpi1->actions()) {
        for (QAction *item : family->menu()->actions())
            connect(item, &QAction::triggered, this, [this, item] { selectDevice(item->objectName().toStdString()); });
    }
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}

void TMainForm::Check1Click(QObject *)
{
    deviceOperations_->checkConnection();
}

void TMainForm::N24c021Click(QObject *)
{
    selectDevice("N24c021");
}

void TMainForm::N24c041Click(QObject *)
{
    selectDevice("N24c041");
}

void TMainForm::N24c081Click(QObject *)
{
    selectDevice("N24c081");
}

void TMainForm::N24c161Click(QObject *)
{
    selectDevice("N24c161");
}

void TMainForm::SDA35261Click(QObject *)
{
    selectDevice("SDA35261");
}

void TMainForm::SDA35461Click(QObject *)
{
    selectDevice("SDA35461");
}

void TMainForm::SDA35861Click(QObject *)
{
    selectDevice("SDA35861");
}

void TMainForm::selectDevice(const std::string &menuItem)
{
    const auto &entries = DeviceCatalogue::entries();
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&menuItem](const DeviceEntry &e) { return e.menuItem == menuItem; });
    try {
        connection_->select(*entry);
    } catch (const std::exception &error) {
        // The chip type stays as it was.
        showErrorBox(QString::fromUtf8(error.what()));
        return;
    }
    addressFields_->setChipRange(connection_->deviceBytes() - 1, entry->classic());
    pageView_->setWordBits(entry->microwire ? entry->microwire->wordBits : 8);
    Panel1->setText(QString::fromStdString(entry->name));
    GroupBox2->setEnabled(true);
    ALed3->setValue(true);
    connection_->announceParts(this);
}

void TMainForm::LockControls()
{
    deviceOperations_->lockControls();
}

void TMainForm::UnlockControls()
{
    deviceOperations_->unlockControls();
}

void TMainForm::Timer1Timer(QObject *)
{
    Timer1->stop();
    Meter1->setCaption(QString());
    Meter1->setPercent(0);
}

void TMainForm::ReadBtnClick(QObject *)
{
    deviceOperations_->read();
}

void TMainForm::WriteBtnClick(QObject *)
{
    deviceOperations_->write();
}

void TMainForm::FillDevice(uint8_t value, bool erase)
{
    deviceOperations_->fill(value, erase);
}

void TMainForm::BitBtn2Click(QObject *)
{
    FillDevice(0xFF, true);
}

void TMainForm::BitBtn4Click(QObject *)
{
    // Byte by byte the chip is erased first, so every cell goes through FF.
    FillDevice(0x00, false);
}

void TMainForm::BitBtn6Click(QObject *)
{
    FillDevice(0xFF, false);
}

void TMainForm::StopButtonClick(QObject *)
{
    operations_.requestStop();
}

void TMainForm::runOperation(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const Interruption::Interrupted &) {
        reportStop();
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what()) + deviceOperations_->failed();
        if (signalled_) {
            tellStandardError(message);
        } else {
            showErrorBox(message);
            Timer1->start();
        }
    }
    if (signalled_)
        QCoreApplication::exit(Interruption::kExitStatus);
    else if (closeRequested_)
        close();
}

void TMainForm::reportStop()
{
    const QString report = deviceOperations_->stopped();
    if (signalled_) {
        tellStandardError(report);
        return;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Operation stopped"), report + QStringLiteral("."),
                    QMessageBox::Ok, this);
    box.exec();
    Timer1->start();
}

void TMainForm::tellStandardError(const QString &message)
{
    // After a signal no one may be there to close a box: the message goes where the program was
    // started.
    std::fprintf(stderr, "kavlet: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

void TMainForm::stopForSignal()
{
    if (operations_.running()) {
        signalled_ = true;
        operations_.requestStop();
        rejectDialogs();
        return;
    }
    rejectDialogs();
    close();
}

void TMainForm::rejectDialogs()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
}

void TMainForm::operationsRunning(bool running)
{
    // The button that started the operation gets the focus back; while it is disabled, the
    // focus would wander into a display field.
    if (running)
        focusBefore_ = QApplication::focusWidget();
    for (QPushButton *button : {ReadBtn, Writebtn, BitBtn2, BitBtn4, BitBtn6})
        button->setEnabled(!running);
    StopButton->setEnabled(running);
    if (!running && focusBefore_ && focusBefore_->isEnabled())
        focusBefore_->setFocus();
}

bool TMainForm::askToStop()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Operation running"),
                    QStringLiteral("An operation is running (%1).\n\nStop it and close the window? It stops between "
                                   "two transfers, and you are told what the chip holds then.")
                        .arg(Panel1->text()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!operations_.running()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The operation waits between two transfers while the question is open.
    event->ignore();
    if (!closeRequested_ && !operations_.stopRequested() && askToStop()) {
        closeRequested_ = true;
        operations_.requestStop();
    }
}
