#include "DeviceOperations.h"

#include "DeviceConnection.h"
#include "ErrorBox.h"
#include "HexText.h"
#include "MainFormChange.h"
#include "MainFormObserver.h"
#include "OperationGate.h"
#include "StoppableObserver.h"
#include "TMainFormUi.h"
#include "WorkImage.h"

#include "BackupStore.h"
#include "ByteFile.h"
#include "ChipAccess.h"
#include "ChipLock.h"
#include "ChipSite.h"
#include "ConnectionCheck.h"
#include "Crc32.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "ImageFit.h"
#include "Interruption.h"
#include "IoError.h"
#include "OutputFile.h"
#include "ReadComparison.h"
#include "SpiError.h"
#include "SpiProtectedError.h"
#include "UnstableReadError.h"
#include "WorkFileLocation.h"

#include "TNeatoMeter.h"
#include "Thexedit.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// Meter bar colour while reading.
const QColor readColour(0, 0, 255);

} // namespace

DeviceOperations::DeviceOperations(Window window, DeviceConnection &connection, WorkImage &image,
                                   ByteFile &workFile, const bool &imageLoaded, OperationGate &gate)
    : window_(std::move(window)), connection_(connection), image_(image), workFile_(workFile),
      imageLoaded_(imageLoaded), gate_(gate)
{
}

void DeviceOperations::lockControls()
{
    TMainFormUi &ui = window_.ui;
    controlsLocked_ = true;
    ui.GroupBox1->setEnabled(false);
    // File, the three device menus and Setup.
    for (int entry = 0; entry < 5; ++entry)
        ui.MainMenu1->actions()[entry]->setEnabled(false);
    ui.Adapter1->setEnabled(false);
    ui.Check1->setEnabled(false);
}

void DeviceOperations::unlockControls()
{
    TMainFormUi &ui = window_.ui;
    controlsLocked_ = false;
    ui.GroupBox1->setEnabled(true);
    for (int entry = 0; entry < 5; ++entry)
        ui.MainMenu1->actions()[entry]->setEnabled(true);
    ui.Adapter1->setEnabled(true);
    ui.Check1->setEnabled(true);
}

void DeviceOperations::read()
{
    TMainFormUi &ui = window_.ui;
    connection_.requireAdapter();
    OperationGate::Scope operation(gate_);
    lockControls();
    ui.Meter1->setForeColor(readColour);
    // The new image takes the working file's place only once the whole device has been read:
    // a read that fails keeps the image there was. A location that takes no file shows now.
    const std::string location = WorkFileLocation::path();
    OutputFile replacement(location, OutputFile::Targets::RegularOnly);
    std::vector<uint8_t> bytes;
    const QString savedStatus = ui.Panel1->text();
    try {
        const std::unique_ptr<ChipLock> hold = connection_.holdChip([this] {
            QCoreApplication::processEvents();
            gate_.checkStop();
        });
        ui.Meter1->setCaption(QString());
        ui.Panel1->setText(QStringLiteral("Reading..."));
        const std::unique_ptr<ChipAccess> chip = connection_.chipAccess();
        bytes = readPass(*chip);
        // The classic types keep their one pass; a larger chip's dump must read the same twice.
        const bool confirmed = !connection_.device().classic();
        if (confirmed)
            confirmRead(*chip, bytes);
        showReadSum(bytes, confirmed);
    } catch (const Interruption::Interrupted &) {
        // The part read is dropped with the replacement that was to hold it.
        partlyChanged_ = QStringLiteral("Reading stopped: the chip was not changed, and the working file keeps "
                                        "what it held");
        throw;
    }
    image_.replace(replacement, bytes, location);
    ui.Meter1->setCaption(QStringLiteral("Operation completed"));
    ui.Timer1->start();
    ui.Panel1->setText(savedStatus);
    unlockControls();
    window_.showImage();
    connection_.announceParts(window_.owner);
}

// What was read, as kavlet-cli says it: the CRC-32 a user compares with another tool's.
void DeviceOperations::showReadSum(const std::vector<uint8_t> &bytes, bool confirmed)
{
    const QString crc = QString::number(Crc32::of(bytes), 16).rightJustified(8, QLatin1Char('0')).toUpper();
    const QString text = QStringLiteral("Read %1 bytes of the %2, CRC-32 %3%4")
                             .arg(bytes.size())
                             .arg(QString::fromStdString(connection_.device().name), crc,
                                  confirmed ? QStringLiteral(", the same twice") : QString());
    window_.backupStatus->setText(text);
    window_.backupStatus->setToolTip(text);
}

void DeviceOperations::confirmRead(ChipAccess &chip, const std::vector<uint8_t> &bytes)
{
    window_.ui.Panel1->setText(QStringLiteral("Reading again..."));
    const ReadComparison comparison = ReadComparison::compare(bytes, readPass(chip), {{0, connection_.deviceBytes()}});
    if (comparison.same())
        return;
    failureNote_ = QStringLiteral("Read refused: two reads of the chip disagree; the working file was kept");
    throw UnstableReadError("Two reads of the " + connection_.device().name + " disagree ("
                            + comparison.text(connection_.deviceBytes()) + "). The working file was not replaced; "
                            + ReadComparison::whatToCheck() + ".");
}

std::vector<uint8_t> DeviceOperations::readPass(ChipAccess &chip)
{
    TMainFormUi &ui = window_.ui;
    MainFormObserver shown(ui.Meter1, ui.hexedit2, ui.hexedit3, connection_.addressDigits());
    StoppableObserver observer(shown, gate_);
    std::vector<uint8_t> bytes;
    DeviceEngine::readDevice(chip, observer, [&bytes](uint8_t value) { bytes.push_back(value); });
    return bytes;
}

void DeviceOperations::checkConnection()
{
    TMainFormUi &ui = window_.ui;
    if (!connection_.deviceSelected())
        throw std::runtime_error("Choose the chip type first, from a device menu: the check reads what identifies it");
    connection_.requireAdapter();
    OperationGate::Scope operation(gate_);
    lockControls();
    ui.Meter1->setForeColor(readColour);
    const std::unique_ptr<ChipLock> hold = connection_.holdChip([this] {
        QCoreApplication::processEvents();
        gate_.checkStop();
    });
    const QString savedStatus = ui.Panel1->text();
    ui.Meter1->setCaption(QString());
    ui.Panel1->setText(QStringLiteral("Checking..."));
    // A flash that cannot be identified is checked all the same: what it reads says why.
    std::unique_ptr<ChipAccess> chip;
    std::string unread;
    try {
        const bool own = connection_.device().spi || connection_.device().microwire;
        chip = own ? connection_.chipAccess() : connection_.pageReader();
    } catch (const SpiError &error) {
        unread = "the chip was not identified: " + std::string(error.what());
    }
    // Each pass's display, which the Stop button and Esc reach as in any other operation.
    std::optional<MainFormObserver> shown;
    std::optional<StoppableObserver> observer;
    const ConnectionCheck::Report report = ConnectionCheck::run(
        ConnectionCheck::identitiesFor(connection_.device(), connection_.adapter(), chip.get()), chip.get(), unread,
        [&](const std::string &label, uint32_t) -> OperationObserver & {
            ui.Panel1->setText(QStringLiteral("Checking: ") + QString::fromStdString(label).toLower()
                               + QStringLiteral("..."));
            shown.emplace(ui.Meter1, ui.hexedit2, ui.hexedit3, connection_.addressDigits());
            observer.emplace(*shown, gate_);
            return *observer;
        },
        [&] {
            observer.reset();
            shown.reset();
        });
    ui.Panel1->setText(savedStatus);
    ui.Meter1->setCaption(report.stable() ? QStringLiteral("Connection stable") : QStringLiteral("Connection unstable"));
    window_.backupStatus->setText(report.stable() ? QStringLiteral("Check: every read agreed")
                                                  : QStringLiteral("Check: the connection is unstable"));
    unlockControls();
    QStringList lines;
    for (const std::string &line : report.text(connection_.device().name))
        lines.append(QString::fromStdString(line));
    QMessageBox box(report.stable() ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("Check"),
                    lines.join(QLatin1Char('\n')), QMessageBox::Ok, window_.owner);
    box.exec();
    ui.Timer1->start();
}

void DeviceOperations::write()
{
    if (!imageLoaded_) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Buffer empty"),
                        QMessageBox::Ok, window_.owner);
        box.setInformativeText(QStringLiteral("There is no image to write yet. Read a chip with Read Device, "
                                              "or load an image file with File > Load, then press Write again."));
        box.exec();
        window_.ui.Meter1->setCaption(QString());
        window_.ui.Meter1->setPercent(0);
        return;
    }
    connection_.requireAdapter();
    // The image is read and checked before the chip is touched: one that cannot be read, is
    // empty or does not fit stops the write with the chip and the working file as they were.
    workFile_.seek(0);
    ChipChange::Request request;
    request.kind = ChipChange::Kind::Write;
    request.image = workFile_.readToEnd();
    const DeviceEntry &device = connection_.device();
    const std::string problem = ImageFit::problem(request.image, connection_.deviceBytes(), device.name,
                                                  "The image ('" + image_.name() + "')", ImageFit::Use::Write);
    if (!problem.empty())
        throw std::invalid_argument(problem);
    if (!connection_.confirmSharedBus(window_.owner))
        return;
    runChangingPass(std::move(request));
}

void DeviceOperations::fill(uint8_t value, bool erase)
{
    connection_.requireAdapter();
    if (!connection_.confirmSharedBus(window_.owner))
        return;
    ChipChange::Request request;
    request.kind = erase ? ChipChange::Kind::Erase : ChipChange::Kind::Fill;
    request.value = value;
    // Locked for Erase Device too: the family and the working file must not change under it.
    runChangingPass(std::move(request));
}

void DeviceOperations::runChangingPass(const ChipChange::Request &request)
{
    try {
        runGuardedChange(request, false);
    } catch (const SpiProtectedError &refusal) {
        // The protection is read before the backup: nothing has been read or changed yet.
        if (askToUnprotect(refusal))
            runGuardedChange(request, true);
        else
            cancelled();
    }
}

bool DeviceOperations::askToUnprotect(const SpiProtectedError &refusal)
{
    QString reason = QString::fromStdString(refusal.reason());
    reason[0] = reason[0].toUpper();
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Protected chip"),
                    reason + QStringLiteral(".\n\nLift the protection for this operation? It is set back as it "
                                            "was when the operation ends."),
                    QMessageBox::Yes | QMessageBox::No, window_.owner);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void DeviceOperations::cancelled()
{
    unlockControls();
    window_.ui.GroupBox1->setEnabled(workFile_.isOpen());
    window_.ui.Panel1->setText(QString::fromStdString(connection_.device().name));
    window_.ui.Meter1->setCaption(QStringLiteral("Nothing was changed"));
    window_.ui.Meter1->setPercent(0);
    window_.ui.Timer1->start();
}

void DeviceOperations::runGuardedChange(ChipChange::Request request, bool unprotect)
{
    OperationGate::Scope operation(gate_);
    lockControls();
    partlyChanged_.clear();
    showBackup(QString());
    BackupStore backups;
    try {
        backups.prepare();
    } catch (const IoError &error) {
        throw IoError(std::string(error.what()) + "; the chip was not touched");
    }
    request.backups = &backups;
    const DeviceEntry &device = connection_.device();
    // The classic types byte by byte, erase then write, as they always were; the other sizes
    // only where they differ from what the chip holds.
    request.method = device.classic() ? ChipChange::Method::ByteMode : ChipChange::Method::ChangedPages;
    const std::unique_ptr<ChipAccess> chip = connection_.chipAccess(unprotect);
    const std::unique_ptr<ChipAccess> reader = connection_.pageReader();
    ChipSite site = connection_.site(*chip, reader ? *reader : *chip);
    // Erase and fill put what the chip then holds in the working file: an image with edits is
    // kept beside the backup first. A write puts the edits on the chip.
    const bool replacesImage = request.kind != ChipChange::Kind::Write;
    MainFormChange view(window_.ui, connection_.addressDigits(), gate_, [this, replacesImage](const std::string &backupPath) {
        return replacesImage ? image_.keepEdits(backupPath) : std::string();
    });
    ChipChange::Outcome outcome;
    try {
        outcome = ChipChange(site, view).run(request);
        showBackup(view.backupNote(), summaryOf(request, outcome));
        keepReadBack(request, outcome);
    } catch (const UnstableReadError &) {
        failureNote_ = QStringLiteral("Not changed: two reads of the chip disagree (the connection)");
        throw;
    } catch (...) {
        // The error message says what the chip holds now, or at least where its backup is.
        showBackup(view.backupNote());
        partlyChanged_ = view.stopNote().isEmpty() ? view.backupNote() : view.stopNote();
        throw;
    }
    unlockControls();
    window_.showImage();
    finish(outcome);
}

void DeviceOperations::showBackup(const QString &note, const QString &summary)
{
    // What the change did, then the file's name on the status line, where the adapter's text
    // leaves room; the whole path in its tool tip and in the messages.
    const QString path = note.section(QLatin1Char('\''), 1, 1);
    const QString edited = note.section(QLatin1Char('\''), 3, 3);
    QString text = path.isEmpty() ? QString() : QStringLiteral("Backup: ") + QFileInfo(path).fileName();
    if (!edited.isEmpty())
        text += QStringLiteral("; edited image: ") + QFileInfo(edited).fileName();
    const QString joint = summary.isEmpty() || text.isEmpty() ? QString() : QStringLiteral(". ");
    window_.backupStatus->setText(summary + joint + text);
    window_.backupStatus->setToolTip(summary.isEmpty() ? note : summary + QStringLiteral(".\n") + note);
}

// The same summary kavlet-cli prints: what was erased, what was written; empty in byte mode
// and when the read-back failed, which the error box tells.
QString DeviceOperations::summaryOf(const ChipChange::Request &request, const ChipChange::Outcome &outcome)
{
    if (outcome.pages == 0 || !outcome.verify.ok())
        return {};
    const std::string target =
        request.kind == ChipChange::Kind::Write ? "the image" : hexText(request.value, 2).toStdString();
    return QString::fromStdString(outcome.pagesSummary(target));
}

void DeviceOperations::keepReadBack(const ChipChange::Request &request, const ChipChange::Outcome &outcome)
{
    // The read-back replaces the image it was asked to write only when it is that image.
    const bool keepImage = request.kind == ChipChange::Kind::Write && !outcome.verify.ok();
    try {
        image_.replace(keepImage ? request.image : outcome.readBack);
    } catch (const std::exception &error) {
        const QString done = outcome.verify.ok() ? QStringLiteral("was changed and checked")
                                                 : QStringLiteral("was changed but did not read back as it should");
        throw std::runtime_error(QStringLiteral("The %1 %2, but what it holds could not be kept in the working file: ")
                                     .arg(QString::fromStdString(connection_.device().name), done)
                                     .toStdString()
                                 + error.what());
    }
}

void DeviceOperations::finish(const ChipChange::Outcome &outcome)
{
    if (outcome.verify.ok())
        return;
    window_.ui.Meter1->setCaption(QStringLiteral("Verify failed"));
    QString text = QString::fromStdString(outcome.failure(connection_.device().name));
    if (!window_.backupStatus->toolTip().isEmpty())
        text += QStringLiteral("\n") + window_.backupStatus->toolTip() + QStringLiteral(".");
    showErrorBox(text);
}

QString DeviceOperations::failed()
{
    release(QStringLiteral("Operation failed"));
    if (!failureNote_.isEmpty())
        window_.backupStatus->setText(failureNote_);
    failureNote_.clear();
    const QString note = partlyChanged_.isEmpty() ? QString() : QStringLiteral(". ") + partlyChanged_;
    partlyChanged_.clear();
    return note;
}

QString DeviceOperations::stopped()
{
    release(QStringLiteral("Operation stopped"));
    const QString report =
        partlyChanged_.isEmpty() ? QStringLiteral("Stopped before the chip was touched") : partlyChanged_;
    partlyChanged_.clear();
    // On the status line too, where it stays after the box and after the program has gone.
    window_.backupStatus->setText(report);
    window_.backupStatus->setToolTip(report);
    return report;
}

void DeviceOperations::release(const QString &caption)
{
    TMainFormUi &ui = window_.ui;
    if (controlsLocked_) {
        unlockControls();
        // The Edit group works only on an image that is there to be shown.
        ui.GroupBox1->setEnabled(workFile_.isOpen());
    }
    ui.Panel1->setText(connection_.deviceSelected() ? QString::fromStdString(connection_.device().name) : QString());
    // The caption stays while the box is open; the caller starts the timer after it.
    ui.Timer1->stop();
    ui.Meter1->setCaption(caption);
}
