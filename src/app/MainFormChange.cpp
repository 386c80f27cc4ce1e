#include "MainFormChange.h"

#include "TMainForm.h"
#include "TNeatoMeter.h"
#include "Thexedit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace {

const QColor readColour(0, 0, 255);
const QColor writeColour(255, 0, 0);

bool reads(ChipChange::Pass pass)
{
    return pass == ChipChange::Pass::Backup || pass == ChipChange::Pass::Compare
           || pass == ChipChange::Pass::ReadBack;
}

} // namespace

MainFormChange::MainFormChange(TMainForm &form) : form_(form)
{
}

QString MainFormChange::statusFor(ChipChange::Pass pass, const std::string &label)
{
    switch (pass) {
    case ChipChange::Pass::Backup:
        return QStringLiteral("Backing up...");
    case ChipChange::Pass::Compare:
    case ChipChange::Pass::ReadBack:
        return QStringLiteral("Reading...");
    case ChipChange::Pass::Erase:
        return QStringLiteral("Erase...");
    case ChipChange::Pass::Write:
        return QStringLiteral("Writing...");
    case ChipChange::Pass::Fill:
        // "Filling 00" -> "Fill 00"
        return QStringLiteral("Fill ") + QString::fromStdString(label.substr(label.size() - 2));
    }
    return {};
}

OperationObserver &MainFormChange::beginPass(ChipChange::Pass pass, const std::string &label, uint32_t)
{
    form_.Meter1->setForeColor(reads(pass) ? readColour : writeColour);
    keptStatus_ = form_.Panel1->text();
    form_.Meter1->setCaption(QString());
    form_.Panel1->setText(statusFor(pass, label));
    observer_.reset();
    observer_.emplace(form_.Meter1, form_.hexedit2, form_.hexedit3, form_.deviceAddressDigits());
    return *observer_;
}

void MainFormChange::endPass(ChipChange::Pass pass)
{
    observer_.reset();
    form_.Panel1->setText(keptStatus_);
    if (pass == ChipChange::Pass::Erase || pass == ChipChange::Pass::Fill || pass == ChipChange::Pass::ReadBack)
        form_.Meter1->setCaption(QStringLiteral("Operation completed"));
    if (pass == ChipChange::Pass::ReadBack)
        form_.Timer1->start();
}

void MainFormChange::backupSaved(const std::string &path, const std::vector<uint8_t> &)
{
    backupNote_ = QStringLiteral("Backup in '%1'").arg(QString::fromStdString(path));
}

void MainFormChange::stopped(const std::string &whatTheChipHolds)
{
    observer_.reset();
    stopNote_ += (stopNote_.isEmpty() ? QString() : QStringLiteral(". ")) + QString::fromStdString(whatTheChipHolds);
}

void MainFormChange::waiting()
{
    QCoreApplication::processEvents();
}
