#include "TMainForm.h"

#include "Cp437.h"
#include "ErrorBox.h"
#include "FileDialogs.h"
#include "TAboutBox.h"
#include "TSetupForm.h"

#include "AdapterChooser.h"
#include "FileOps.h"
#include "PortError.h"
#include "SharedState.h"
#include "SimulatedSocket.h"
#include "myfunc.h"

#include "TALed.h"
#include "THexGrid.h"
#include "TScrollText.h"
#include "Thexedit.h"
#include "Tnumedit.h"
#include "UpDownControl.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <exception>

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

const char workFileName[] = "Tempor.tmp";

std::string localPath(const QString &file)
{
    return QFile::encodeName(file).toStdString();
}

QString hexText(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), simulatedSocket_(std::make_unique<SimulatedSocket>())
{
    setupUi(this);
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
        HexGrid2->setCells(0, row, hexText(row * 16, 4));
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
            HexGrid2->setCells(0, row, hexText(static_cast<unsigned>(offset + row * 16), 4));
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
    hexedit1->setText(hexText(static_cast<unsigned>(CurrentOffset), 4));
}

void TMainForm::CreateWorkFile()
{
    if (!ImageLoaded)
        WorkFile.bind(workFileName);
    WorkFile.openCreate();
    noteWorkFilePath();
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
    if (ImageLoaded)
        WorkFile.close();
    // The chosen file may be the working file of this folder: then it is loaded where it lies.
    if (!FileOps::sameFile(localPath(chosen), workFileName)) {
        // A failed copy leaves no working file, which the reopen below reports.
        FileOps::remove(workFileName);
        FileOps::copyFile(localPath(chosen), workFileName);
    }
    WorkFile.bind(workFileName);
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
    ByteFile target;
    target.bind(localPath(file));
    target.openCreate();
    WorkFile.seek(0);
    while (!WorkFile.eof())
        target.writeByte(WorkFile.readByte());
    target.close();
}

void TMainForm::LoadConfig()
{
    const ConfigValues values = ConfigFile::load();
    PortName = values.portName;
    VersionText = values.versionText;
    ConfigFile::applyPortBase(ConfigFile::portBaseFor(PortName));
    hexedit4->setText(hexText(DataPort, 4));
    chooseAdapter(values.adapterKind, values.unknownAdapterKind);
}

void TMainForm::SaveConfig()
{
    ConfigFile::save(PortName, VersionText);
}

void TMainForm::chooseAdapter(AdapterKind kind, const std::string &unknownKind)
{
    QString status;
    try {
        const AdapterChoice choice = AdapterChooser().choose(kind, DataPort, *simulatedSocket_);
        PortIO.setBackend(choice.backend);
        status = QString::fromStdString(choice.statusText);
    } catch (const PortError &error) {
        PortIO.setBackend(nullptr);
        status = QStringLiteral("Adapter: none (%1)").arg(QString::fromUtf8(error.what()));
        showErrorBox(QString::fromUtf8(error.what()));
    }
    if (!unknownKind.empty())
        status += QStringLiteral("; [Adapter] Kind=%1 in Kavlet.INI is unknown, auto used")
                      .arg(QString::fromStdString(unknownKind));
    adapterStatus_->setText(status);
}
