#include "TMainForm.h"

#include "ErrorBox.h"
#include "TAboutBox.h"
#include "TSetupForm.h"

#include "AdapterChooser.h"
#include "PortError.h"
#include "SharedState.h"
#include "SimulatedSocket.h"

#include "TALed.h"
#include "THexGrid.h"
#include "TScrollText.h"
#include "Thexedit.h"
#include "UpDownControl.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>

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

QString hexText(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent), simulatedSocket_(std::make_unique<SimulatedSocket>())
{
    setupUi(this);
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
