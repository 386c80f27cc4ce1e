#include "TAdapterForm.h"

#include "CaptionedGroupBox.h"
#include "DeviceConnection.h"
#include "Fonts.h"

#include "AdapterChooser.h"
#include "ConfigFile.h"
#include "IoError.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

TAdapterForm *AdapterForm = nullptr;

TAdapterForm::TAdapterForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      AdapterG(new CaptionedGroupBox(QStringLiteral("Adapter"), this)), AdapterList(new QListWidget(AdapterG)),
      ClockLabel(new QLabel(QStringLiteral("Clock (kHz):"), this)), ClockEdit(new QLineEdit(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("AdapterForm"));
    setWindowTitle(QStringLiteral("Kavlet Adapter"));
    setFixedSize(420, 258);
    setFont(sansFont(11));
    move(screen()->geometry().center() - rect().center());

    AdapterG->setObjectName(QStringLiteral("AdapterG"));
    AdapterG->setGeometry(8, 8, 404, 174);
    AdapterList->setObjectName(QStringLiteral("AdapterList"));
    AdapterList->setGeometry(10, 22, 384, 142);
    AdapterList->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click is a choice made and confirmed.
    connect(AdapterList, &QListWidget::itemDoubleClicked, OKBtn, &QPushButton::click);

    ClockLabel->setObjectName(QStringLiteral("ClockLabel"));
    ClockLabel->setGeometry(18, 192, 90, 23);
    ClockEdit->setObjectName(QStringLiteral("ClockEdit"));
    ClockEdit->setGeometry(108, 192, 80, 23);
    ClockEdit->setValidator(new QIntValidator(1, 200000, ClockEdit));
    ClockEdit->setPlaceholderText(QStringLiteral("automatic"));
    ClockEdit->setToolTip(QStringLiteral("The clock asked of the adapter: it runs the fastest it has at or below it, "
                                         "and the adapter line says which. Empty: the adapter's own choice."));
    ClockLabel->setBuddy(ClockEdit);

    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(117, 224, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(OKBtn); });

    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(228, 224, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(AdapterList, ClockEdit);
    setTabOrder(ClockEdit, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

AdapterSetting TAdapterForm::selectedSetting() const
{
    const int row = AdapterList->currentRow();
    return row >= 0 ? settings_[static_cast<size_t>(row)] : AdapterSetting();
}

bool TAdapterForm::selectSetting(const AdapterSetting &setting)
{
    for (size_t row = 0; row < settings_.size(); ++row) {
        if (settings_[row].text() == setting.text()) {
            AdapterList->setCurrentRow(static_cast<int>(row));
            return true;
        }
    }
    return false;
}

void TAdapterForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate(this);
}

void TAdapterForm::FormActivate(QObject *)
{
    // Adapters come and go (a CH341A plugged in, a module loaded): the list is made afresh.
    AdapterList->clear();
    settings_.clear();
    addRow(AdapterSetting(), QStringLiteral("Automatic"));
    for (const AdapterListing &listing : AdapterChooser().list())
        addRow(listing.setting, QString::fromStdString(listing.description));
    const AdapterSetting &current = WindowConnection->setting();
    // A setting whose adapter is not there now still shows as the one in force.
    if (!selectSetting(current)) {
        addRow(current, QString::fromStdString(current.text()) + QStringLiteral(" (the current setting)"));
        selectSetting(current);
    }
    ClockEdit->setText(current.kilohertz ? QString::number(current.kilohertz) : QString());
    AdapterList->setFocus();
}

void TAdapterForm::addRow(const AdapterSetting &setting, const QString &text)
{
    settings_.push_back(setting);
    AdapterList->addItem(text);
}

void TAdapterForm::OKBtnClick(QObject *)
{
    // The dialog closes with OK even when saving fails; the error still travels on to the
    // error box.
    struct AcceptOnExit {
        QDialog *dialog;
        ~AcceptOnExit() { dialog->accept(); }
    } acceptOnExit{this};

    AdapterSetting chosen = selectedSetting();
    chosen.kilohertz = AdapterSetting::parseKilohertz(ClockEdit->text().toStdString()).value_or(0);
    try {
        ConfigFile::saveAdapter(chosen);
    } catch (const IoError &error) {
        // A choice that cannot be kept is not made: the adapter in use and the next opening
        // keep agreeing with the file.
        throw IoError(std::string(error.what()) + ": the adapter stays "
                      + WindowConnection->setting().text());
    }
    WindowConnection->loadConfig();
}
