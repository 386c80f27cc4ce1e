#include "TSetupForm.h"

#include "CaptionedGroupBox.h"
#include "ConfigFile.h"
#include "DeviceConnection.h"
#include "Fonts.h"
#include "HexDigits.h"
#include "IoError.h"
#include "SharedState.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

TSetupForm *SetupForm = nullptr;

namespace {

const char *const entryTexts[] = {"     Port 0278", "     Port 0378", "     Port 03BC"};
const char *const entryPortNames[] = {"Port2", "Port1", "Port3"};

} // namespace

TSetupForm::TSetupForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      Bevel1(new QFrame(this)), PortG(new CaptionedGroupBox(QStringLiteral("Port Config"), this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)), entries_(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Kavlet Port Config"));
    setFixedSize(212, 184);
    setFont(sansFont(11));
    move(screen()->geometry().center() - rect().center());

    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(8, 8, 193, 137);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    PortG->setObjectName(QStringLiteral("PortG"));
    PortG->setGeometry(40, 24, 129, 105);
    // The entries share the space under the caption evenly, as a radio group lays them out.
    const int top = 18;
    const int rowHeight = (PortG->height() - top - 4) / 3;
    for (int i = 0; i < 3; ++i) {
        auto *entry = new QRadioButton(QString::fromLatin1(entryTexts[i]), PortG);
        entry->setGeometry(8, top + i * rowHeight, PortG->width() - 16, rowHeight);
        entries_->addButton(entry, i);
    }
    selectEntry(1);

    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(15, 156, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(OKBtn); });

    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(119, 156, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, entries_->button(0));
}

int TSetupForm::selectedEntry() const
{
    return entries_->checkedId();
}

void TSetupForm::selectEntry(int index)
{
    entries_->button(index)->setChecked(true);
}

void TSetupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate(this);
}

void TSetupForm::FormActivate(QObject *)
{
    if (PortName == "Port2")
        selectEntry(0);
    else if (PortName == "Port3")
        selectEntry(2);
    else
        selectEntry(1);
}

void TSetupForm::OKBtnClick(QObject *)
{
    // The dialog closes with OK even when saving or reloading fails; the error still
    // travels on to the error box.
    struct AcceptOnExit {
        QDialog *dialog;
        ~AcceptOnExit() { dialog->accept(); }
    } acceptOnExit{this};

    const std::string previous = PortName;
    PortName = entryPortNames[selectedEntry()];
    try {
        WindowConnection->saveConfig();
    } catch (const IoError &error) {
        // A choice that cannot be kept is not made: the port in use, the Port field and the
        // next Setup keep agreeing.
        PortName = previous;
        throw IoError(std::string(error.what()) + ": the port stays "
                      + hexDigits(ConfigFile::portBaseFor(PortName), 4));
    }
    WindowConnection->loadConfig();
}
