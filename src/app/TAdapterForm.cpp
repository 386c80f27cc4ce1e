#include "TAdapterForm.h"

#include "CaptionedGroupBox.h"
#include "DeviceConnection.h"
#include "Fonts.h"

#include "AdapterChooser.h"
#include "ConfigFile.h"
#include "IoError.h"

#include <QListWidget>
#include <QPushButton>
#include <QScreen>

TAdapterForm *AdapterForm = nullptr;

TAdapterForm::TAdapterForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      AdapterG(new CaptionedGroupBox(QStringLiteral("Adapter"), this)), AdapterList(new QListWidget(AdapterG)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("AdapterForm"));
    setWindowTitle(QStringLiteral("Kavlet Adapter"));
    setFixedSize(420, 226);
    setFont(sansFont(11));
    move(screen()->geometry().center() - rect().center());

    AdapterG->setObjectName(QStringLiteral("AdapterG"));
    AdapterG->setGeometry(8, 8, 404, 174);
    AdapterList->setObjectName(QStringLiteral("AdapterList"));
    AdapterList->setGeometry(10, 22, 384, 142);
    AdapterList->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click is a choice made and confirmed.
    connect(AdapterList, &QListWidget::itemDoubleClicked, OKBtn, &QPushButton::click);

    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(117, 192, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(OKBtn); });

    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(228, 192, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(AdapterList, OKBtn);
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
    // The list does not set the CH341A's clock; the one in the settings stays.
    chosen.kilohertz = WindowConnection->setting().kilohertz;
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
