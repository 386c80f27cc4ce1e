#include "MainFormChange.h"

#include "OperationGate.h"
#include "TMainFormUi.h"
#include "TNeatoMeter.h"
#include "Thexedit.h"

#include "IoError.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include <utility>

namespace {

const QColor readColour(0, 0, 255);
const QColor writeColour(255, 0, 0);

bool reads(ChipChange::Pass pass)
{
    return pass == ChipChange::Pass::Backup || pass == ChipChange::Pass::Compare
           || pass == ChipChange::Pass::Confirm || pass == ChipChange::Pass::ReadBack;
}

} // namespace

MainFormChange::MainFormChange(TMainFormUi &ui, int addressDigits, const OperationGate &gate, KeepBeside keepBeside)
    : ui_(ui), addressDigits_(addressDigits), gate_(gate), keepBeside_(std::move(keepBeside))
{
}

QString MainFormChange::statusFor(ChipChange::Pass pass, const std::string &label)
{
    switch (pass) {
    case ChipChange::Pass::Backup:
        return QStringLiteral("Backing up...");
    case ChipChange::Pass::Confirm:
        return QStringLiteral("Reading again...");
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
    ui_.Meter1->setForeColor(reads(pass) ? readColour : writeColour);
    keptStatus_ = ui_.Panel1->text();
    ui_.Meter1->setCaption(QString());
    ui_.Panel1->setText(statusFor(pass, label));
    dropObserver();
    observer_.emplace(ui_.Meter1, ui_.hexedit2, ui_.hexedit3, addressDigits_);
    return stoppable_.emplace(*observer_, gate_);
}

void MainFormChange::endPass(ChipChange::Pass pass)
{
    dropObserver();
    ui_.Panel1->setText(keptStatus_);
    if (pass == ChipChange::Pass::Erase || pass == ChipChange::Pass::Fill || pass == ChipChange::Pass::ReadBack)
        ui_.Meter1->setCaption(QStringLiteral("Operation completed"));
    if (pass == ChipChange::Pass::ReadBack)
        ui_.Timer1->start();
}

void MainFormChange::dropObserver()
{
    stoppable_.reset();
    observer_.reset();
}

void MainFormChange::backupSaved(const std::string &path, const std::vector<uint8_t> &)
{
    backupNote_ = QStringLiteral("Backup in '%1'").arg(QString::fromStdString(path));
    std::string kept;
    try {
        kept = keepBeside_(path);
    } catch (const IoError &error) {
        throw IoError(std::string(error.what()) + "; the chip was not touched");
    }
    if (!kept.empty())
        backupNote_ += QStringLiteral("; the edited image in '%1'").arg(QString::fromStdString(kept));
}

void MainFormChange::stopped(const std::string &whatTheChipHolds)
{
    dropObserver();
    stopNote_ += (stopNote_.isEmpty() ? QString() : QStringLiteral(". ")) + QString::fromStdString(whatTheChipHolds);
}

void MainFormChange::waiting()
{
    QCoreApplication::processEvents();
    gate_.checkStop();
}
