#include "TMainForm.h"

#include "Cp437.h"
#include "ErrorBox.h"
#include "FileDialogs.h"
#include "HexText.h"
#include "MainFormChange.h"
#include "MainFormObserver.h"
#include "SharedBusQuestion.h"
#include "TAboutBox.h"
#include "TAdapterForm.h"
#include "TSetupForm.h"

#include "AdapterChooser.h"
#include "BackupStore.h"
#include "ChipAccess.h"
#include "ChipLock.h"
#include "ChipSite.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "FileOps.h"
#include "ImageFile.h"
#include "IoError.h"
#include "OutputFile.h"
#include "PortError.h"
#include "SharedState.h"
#include "SimulatedAdapter.h"
#include "SimulatedSocket.h"
#include "WorkFileLocation.h"
#include "myfunc.h"

#include "TALed.h"
#include "TNeatoMeter.h"
#include "THexGrid.h"
#include "TScrollText.h"
#include "Thexedit.h"
#include "Tnumedit.h"
#include "UpDownControl.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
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

// Meter bar colour while reading.
const QColor readColour(0, 0, 255);

std::string localPath(const QString &file)
{
    return QFile::encodeName(file).toStdString();
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), simulatedSocket_(std::make_unique<SimulatedSocket>())
{
    setupUi(this);
    addressFields_ = std::make_unique<AddressFields>(hexedit2, hexedit1, HexGrid2);
    // Where the last change's backup went, beside the adapter in use.
    backupStatus_ = new QLabel(this);
    backupStatus_->setObjectName(QStringLiteral("BackupStatus"));
    backupStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(backupStatus_);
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

TMainForm::~TMainForm() = default;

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
    ALed1->setValue(false);
    ALed2->setValue(false);
    UpDown1->setPosition(0);
    GroupBox1->setEnabled(false);
    ClearHexCells();
    ClearCharCells();
    ImageLoaded = false;
    for (int row = 0; row < 16; ++row)
        HexGrid2->setCells(0, row, hexText(row * 16, addressFields_->viewDigits()));
    for (int column = 0; column < 16; ++column)
        HexGrid3->setCells(column, 0, hexText(column, 2));
}

void TMainForm::ClearHexCells()
{
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            HexGrid1->setCells(column, row, QString());
}

void TMainForm::ClearCharCells()
{
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            StringGrid2->item(row, column)->setText(QString());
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
    ALed1->setValue(false);
    ClearHexCells();
    ClearCharCells();
    WorkFile.seek(static_cast<uint64_t>(offset));
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < 16; ++column) {
            if (WorkFile.eof()) {
                ALed1->setValue(true);
                return;
            }
            HexGrid2->setCells(0, row,
                               hexText(static_cast<unsigned>(offset + row * 16), addressFields_->viewDigits()));
            HexGrid3->setCells(column, 0, hexText(static_cast<unsigned>(column), 2));
            const uint8_t byte = WorkFile.readByte();
            HexGrid1->setCells(column, row, hexText(byte, 2));
            StringGrid2->item(row, column)->setText(Cp437::glyph(byte));
        }
    }
}

void TMainForm::StorePage(int32_t offset)
{
    // Bytes past the old end extend the file; a gap before the page reads back as 00.
    WorkFile.seek(static_cast<uint64_t>(offset));
    for (int row = 0; row < 16; ++row)
        for (int column = 0; column < 16; ++column)
            WorkFile.writeByte(HexToByte(HexGrid1->Cells(column, row).toStdString()));
}

void TMainForm::ShowImage()
{
    WorkFile.openReopen();
    noteWorkFilePath();
    fitPageRange(WorkFile.length());
    UpDown1->setPosition(0);
    ShowPage(0);
    GroupBox1->setEnabled(true);
    ALed2->setValue(true);
}

void TMainForm::UpDown1Click(QObject *, UpDownControl::Button)
{
    showCurrentOffset(HexGrid1->currentRow(), HexGrid1->currentColumn());
    if (ImageLoaded) {
        Edit1->setText(QString::number(UpDown1->Position()));
        ShowPage(UpDown1->Position() * 256);
    }
}

void TMainForm::HexGrid1SelectCell(QObject *, int ACol, int ARow, bool &)
{
    StringGrid2->setCurrentCell(ARow, ACol);
    HexGrid2->setCurrentCell(ARow, 0);
    HexGrid3->setCurrentCell(0, ACol);
    showCurrentOffset(ARow, ACol);
}

void TMainForm::ConfirmBtnClick(QObject *)
{
    StorePage(UpDown1->Position() * 256);
}

void TMainForm::showCurrentOffset(int row, int column)
{
    // A grid without a current cell counts as its first cell.
    CurrentOffset = UpDown1->Position() * 256 + std::max(row, 0) * 16 + std::max(column, 0);
    numedit3->setText(QString::number(CurrentOffset));
    hexedit1->setText(hexText(static_cast<unsigned>(CurrentOffset), addressFields_->viewDigits()));
}

void TMainForm::fitPageRange(uint64_t imageLength)
{
    const uint64_t lastPage = imageLength > 0 ? (imageLength - 1) / 256 : 0;
    UpDown1->setMax(static_cast<int>(std::max<uint64_t>(AddressFields::kClassicLastPage, lastPage)));
    addressFields_->setPageRange(UpDown1->Max());
}

void TMainForm::CreateWorkFile()
{
    WorkFile.bind(WorkFileLocation::path());
    WorkFile.openCreate();
    noteWorkFilePath();
    ImageLoaded = true;
}

void TMainForm::replaceWorkFile(OutputFile &replacement, const std::vector<uint8_t> &bytes,
                                const std::string &location)
{
    replacement.commit(bytes);
    WorkFile.bind(location);
    ImageLoaded = true;
}

void TMainForm::noteWorkFilePath()
{
    workFilePath_ = QFileInfo(QFile::decodeName(WorkFile.name().c_str())).absoluteFilePath();
}

bool TMainForm::isOpenWorkFile(const QString &file) const
{
    return WorkFile.isOpen() && FileOps::sameFile(localPath(file), localPath(workFilePath_));
}

void TMainForm::File21Click(QObject *)
{
    const QString chosen = FileDialogs::choose(OpenDialog1);
    if (chosen.isEmpty())
        return;
    const std::string location = WorkFileLocation::path();
    // The chosen file may be the working file itself: then it is loaded where it lies.
    if (!FileOps::sameFile(localPath(chosen), location)) {
        // Read whole and written beside the working file before it takes its place: a load that
        // fails leaves the image that was there, open and shown. HEX and S-record files, known
        // by their suffix, are decoded, since the working file holds the image itself.
        const std::vector<uint8_t> bytes =
            ImageFile::read(localPath(chosen), std::nullopt, std::nullopt, ImageFile::Source::RegularOnly);
        OutputFile replacement(location, OutputFile::Targets::RegularOnly);
        replaceWorkFile(replacement, bytes, location);
    }
    WorkFile.bind(location);
    ImageLoaded = true;
    ShowImage();
}

void TMainForm::Save1Click(QObject *)
{
    if (!ImageLoaded)
        return;
    const QString chosen = FileDialogs::choose(SaveDialog1);
    if (chosen.isEmpty())
        return;
    // Recreating the working file itself would empty it before the copy: it already holds
    // the image, so only the position moves to its end as after a copy.
    if (isOpenWorkFile(chosen)) {
        WorkFile.seek(WorkFile.length());
        return;
    }
    copyWorkFileTo(chosen);
}

void TMainForm::copyWorkFileTo(const QString &file)
{
    // The image is read first and the target replaced only when the copy is complete, so a
    // failing save never damages the file it was to replace.
    WorkFile.seek(0);
    const std::vector<uint8_t> bytes = WorkFile.readToEnd();
    const std::string target = localPath(file);
    OutputFile(target, OutputFile::Targets::RegularOnly).commit(ImageFile::encode(target, std::nullopt, bytes));
}

void TMainForm::LoadConfig()
{
    const ConfigValues values = ConfigFile::load();
    PortName = values.portName;
    VersionText = values.versionText;
    adapterSetting_ = values.adapter;
    ConfigFile::applyPortBase(ConfigFile::portBaseFor(PortName));
    hexedit4->setText(hexText(DataPort, 4));
    chooseAdapter(values.adapter, values.problem);
}

void TMainForm::SaveConfig()
{
    ConfigFile::save(PortName, VersionText);
}

void TMainForm::chooseAdapter(const AdapterSetting &setting, const std::string &settingProblem)
{
    QString status;
    // The adapter in use is let go first: claiming a port or a USB device again while it is
    // still held would fail or wait for ever.
    PortIO.setBackend(nullptr);
    adapter_ = AdapterChoice();
    sharedBusConfirmed_ = false;
    try {
        AdapterChoice choice = AdapterChooser().choose(setting, DataPort, *simulatedSocket_);
        if (choice.simulated && selectedDevice_)
            simulatedSocket_->place(*selectedDevice_);
        PortIO.setBackend(choice.backend);
        adapter_ = std::move(choice);
        status = QString::fromStdString(adapter_.statusText);
    } catch (const std::runtime_error &error) {
        PortIO.setBackend(nullptr);
        adapter_ = AdapterChoice();
        status = QStringLiteral("Adapter: none (%1)").arg(QString::fromUtf8(error.what()));
        showErrorBox(QString::fromUtf8(error.what()));
    }
    if (!settingProblem.empty())
        status += QStringLiteral("; automatic choice, because %1").arg(QString::fromStdString(settingProblem));
    adapterStatus_->setText(status);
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
        connect(button, &QPushButton::clicked, this, [this, button = button, handler = handler] {
            try {
                (this->*handler)(button);
            } catch (const std::exception &error) {
                showErrorBox(QString::fromUtf8(error.what()) + operationFailed());
                Timer1->start();
            }
        });
    for (QAction *item : OtherSizes1->actions())
        connect(item, &QAction::triggered, this, [this, item] { selectDevice(item->objectName().toStdString()); });
    for (QAction *family : DeviceSpi1->actions()) {
        for (QAction *item : family->menu()->actions())
            connect(item, &QAction::triggered, this, [this, item] { selectDevice(item->objectName().toStdString()); });
    }
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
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
    // The chip goes in first: a chip file that cannot be read leaves the selection as it was.
    if (simulatorInUse())
        simulatedSocket_->place(*entry);
    DeviceCatalogue::select(*entry);
    selectedDevice_ = &*entry;
    addressFields_->setChipRange(entry->bytes() - 1, entry->classic());
    Panel1->setText(QString::fromStdString(entry->name));
    GroupBox2->setEnabled(true);
    ALed3->setValue(true);
}

bool TMainForm::simulatorInUse() const
{
    return adapter_.simulated;
}

const DeviceEntry &TMainForm::device() const
{
    return selectedDevice_ ? *selectedDevice_ : DeviceCatalogue::entries().front();
}

int TMainForm::deviceAddressDigits() const
{
    return addressDigits(device().bytes() - 1);
}

std::unique_ptr<ChipAccess> TMainForm::chipAccess() const
{
    // The classic types byte by byte, as they always were; the other sizes with the fast
    // transfers.
    return adapter_.chipAccess(device(), !device().classic());
}

void TMainForm::requireAdapter() const
{
    if (!adapter_.master && !adapter_.spi && !PortIO.backend())
        throw PortError("No adapter is in use (" + adapterStatus_->text().toStdString()
                        + "): choose a port that exists under Setup, or an adapter under Adapter");
}

bool TMainForm::confirmSharedBus()
{
    if (!adapter_.sharedBus || sharedBusConfirmed_)
        return true;
    sharedBusConfirmed_ = SharedBusQuestion::ask(this, adapter_.statusText);
    return sharedBusConfirmed_;
}

void TMainForm::LockControls()
{
    controlsLocked_ = true;
    GroupBox1->setEnabled(false);
    // File, the three device menus and Setup.
    for (int entry = 0; entry < 5; ++entry)
        MainMenu1->actions()[entry]->setEnabled(false);
    Adapter1->setEnabled(false);
}

void TMainForm::UnlockControls()
{
    controlsLocked_ = false;
    GroupBox1->setEnabled(true);
    for (int entry = 0; entry < 5; ++entry)
        MainMenu1->actions()[entry]->setEnabled(true);
    Adapter1->setEnabled(true);
}

void TMainForm::Timer1Timer(QObject *)
{
    Timer1->stop();
    Meter1->setCaption(QString());
    Meter1->setPercent(0);
}

void TMainForm::ReadBtnClick(QObject *)
{
    requireAdapter();
    OperationGate::Scope operation(operations_);
    LockControls();
    Meter1->setForeColor(readColour);
    // The new image takes the working file's place only once the whole device has been read:
    // a read that fails keeps the image there was. A location that takes no file shows now.
    const std::string location = WorkFileLocation::path();
    OutputFile replacement(location, OutputFile::Targets::RegularOnly);
    const std::unique_ptr<ChipLock> hold = holdChip();
    const QString savedStatus = Panel1->text();
    Meter1->setCaption(QString());
    Panel1->setText(QStringLiteral("Reading..."));
    MainFormObserver observer(Meter1, hexedit2, hexedit3, deviceAddressDigits());
    std::vector<uint8_t> bytes;
    DeviceEngine::readDevice(*chipAccess(), observer, [&bytes](uint8_t value) { bytes.push_back(value); });
    replaceWorkFile(replacement, bytes, location);
    Meter1->setCaption(QStringLiteral("Operation completed"));
    Timer1->start();
    Panel1->setText(savedStatus);
    UnlockControls();
    ShowImage();
}

void TMainForm::WriteBtnClick(QObject *)
{
    if (!ImageLoaded) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Buffer empty"),
                        QMessageBox::Ok, this);
        box.exec();
        Meter1->setCaption(QString());
        Meter1->setPercent(0);
        return;
    }
    requireAdapter();
    // The image is read and checked before the chip is touched: one that cannot be read, is
    // empty or does not fit stops the write with the chip and the working file as they were.
    WorkFile.seek(0);
    ChipChange::Request request;
    request.kind = ChipChange::Kind::Write;
    request.image = WorkFile.readToEnd();
    const std::string problem = ChipChange::imageProblem(request.image, device().bytes(), device().name,
                                                         "The image ('" + WorkFile.name() + "')");
    if (!problem.empty())
        throw std::invalid_argument(problem);
    if (!confirmSharedBus())
        return;
    runChangingPass(std::move(request));
}

void TMainForm::FillDevice(uint8_t value, bool erase)
{
    requireAdapter();
    if (!confirmSharedBus())
        return;
    ChipChange::Request request;
    request.kind = erase ? ChipChange::Kind::Erase : ChipChange::Kind::Fill;
    request.value = value;
    // Locked for Erase Device too: the family and the working file must not change under it.
    runChangingPass(std::move(request));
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

std::unique_ptr<ChipLock> TMainForm::holdChip()
{
    auto hold = std::make_unique<ChipLock>(ChipSite::locksFor(adapter_, *simulatedSocket_, device()),
                                           [] { QCoreApplication::processEvents(); });
    if (simulatorInUse())
        simulatedSocket_->reload();
    return hold;
}

void TMainForm::runChangingPass(ChipChange::Request request)
{
    OperationGate::Scope operation(operations_);
    LockControls();
    partlyChanged_.clear();
    showBackup(QString());
    BackupStore backups;
    try {
        backups.prepare();
    } catch (const IoError &error) {
        throw IoError(std::string(error.what()) + "; the chip was not touched");
    }
    request.backups = &backups;
    // The classic types byte by byte, erase then write, as they always were; the other sizes
    // only where they differ from what the chip holds.
    request.method = device().classic() ? ChipChange::Method::ByteMode : ChipChange::Method::ChangedPages;
    const std::unique_ptr<ChipAccess> chip = chipAccess();
    // A SPI memory is read the fast way already, and identified once.
    const std::unique_ptr<ChipAccess> reader =
        device().spi ? nullptr : adapter_.chipAccess(device(), device().pageWrites());
    ChipSite site{*chip, reader ? *reader : *chip, device().name,
                  ChipSite::locksFor(adapter_, *simulatedSocket_, device()), {}, {}};
    if (simulatorInUse()) {
        site.reload = [this] { simulatedSocket_->reload(); };
        site.keep = [this] { simulatedSocket_->save(); };
    }
    MainFormChange view(*this);
    ChipChange::Outcome outcome;
    try {
        outcome = ChipChange(site, view).run(request);
        showBackup(view.backupNote());
        keepReadBack(request, outcome);
    } catch (...) {
        // The error message says what the chip holds now, or at least where its backup is.
        showBackup(view.backupNote());
        partlyChanged_ = view.stopNote().isEmpty() ? view.backupNote() : view.stopNote();
        throw;
    }
    UnlockControls();
    ShowImage();
    finishOperation(outcome);
}

void TMainForm::showBackup(const QString &note)
{
    // The file's name on the status line, where the adapter's text leaves room; the whole path
    // in its tool tip and in the messages.
    const QString path = note.section(QLatin1Char('\''), 1, 1);
    backupStatus_->setText(path.isEmpty() ? QString() : QStringLiteral("Backup: ") + QFileInfo(path).fileName());
    backupStatus_->setToolTip(note);
}

void TMainForm::keepReadBack(const ChipChange::Request &request, const ChipChange::Outcome &outcome)
{
    // The read-back replaces the image it was asked to write only when it is that image.
    const bool keepImage = request.kind == ChipChange::Kind::Write && !outcome.verify.ok();
    try {
        const std::string location = WorkFileLocation::path();
        OutputFile replacement(location, OutputFile::Targets::RegularOnly);
        replaceWorkFile(replacement, keepImage ? request.image : outcome.readBack, location);
    } catch (const std::exception &error) {
        const QString done = outcome.verify.ok() ? QStringLiteral("was changed and checked")
                                                 : QStringLiteral("was changed but did not read back as it should");
        throw std::runtime_error(QStringLiteral("The %1 %2, but what it holds could not be kept in the working file: ")
                                     .arg(QString::fromStdString(device().name), done)
                                     .toStdString()
                                 + error.what());
    }
}

void TMainForm::finishOperation(const ChipChange::Outcome &outcome)
{
    if (outcome.verify.ok())
        return;
    Meter1->setCaption(QStringLiteral("Verify failed"));
    QString text = QString::fromStdString(outcome.failure(device().name));
    if (!backupStatus_->toolTip().isEmpty())
        text += QStringLiteral("\n") + backupStatus_->toolTip() + QStringLiteral(".");
    showErrorBox(text);
}

QString TMainForm::operationFailed()
{
    if (controlsLocked_) {
        UnlockControls();
        // The Edit group works only on an image that is there to be shown.
        GroupBox1->setEnabled(WorkFile.isOpen());
    }
    Panel1->setText(selectedDevice_ ? QString::fromStdString(selectedDevice_->name) : QString());
    // The caption stays while the error box is open; the caller starts the timer after it.
    Timer1->stop();
    Meter1->setCaption(QStringLiteral("Operation failed"));
    const QString note = partlyChanged_.isEmpty() ? QString() : QStringLiteral(". ") + partlyChanged_;
    partlyChanged_.clear();
    return note;
}

void TMainForm::operationsRunning(bool running)
{
    // The button that started the operation gets the focus back; while it is disabled, the
    // focus would wander into a display field.
    if (running)
        focusBefore_ = QApplication::focusWidget();
    for (QPushButton *button : {ReadBtn, Writebtn, BitBtn2, BitBtn4, BitBtn6})
        button->setEnabled(!running);
    if (!running && focusBefore_ && focusBefore_->isEnabled())
        focusBefore_->setFocus();
    if (!running && closeRequested_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    if (operations_.running()) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
