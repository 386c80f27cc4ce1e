#include "DeviceConnection.h"

#include "ErrorBox.h"
#include "HexText.h"
#include "SharedBusQuestion.h"

#include "AdapterChooser.h"
#include "ChipAccess.h"
#include "ChipLock.h"
#include "ChipSite.h"
#include "ConfigFile.h"
#include "DeviceCatalogue.h"
#include "MicrowireSupply.h"
#include "SimulatedMicrowireSocket.h"
#include "PortError.h"
#include "SharedState.h"
#include "SimulatedSocket.h"
#include "TPORT.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <stdexcept>
#include <string>
#include <utility>

DeviceConnection *WindowConnection = nullptr;

DeviceConnection::DeviceConnection(QLineEdit *portField, QLabel *adapterStatus)
    : portField_(portField), adapterStatus_(adapterStatus), simulatedSocket_(std::make_unique<SimulatedSocket>())
{
}

DeviceConnection::~DeviceConnection() = default;

void DeviceConnection::loadConfig()
{
    const ConfigValues values = ConfigFile::load();
    PortName = values.portName;
    VersionText = values.versionText;
    setting_ = values.adapter;
    simulatedSocket_->hold(values.socketPart);
    ConfigFile::applyPortBase(ConfigFile::portBaseFor(PortName));
    portField_->setText(hexText(DataPort, 4));
    supply_ = values.microwireSupply;
    chooseAdapter(values.adapter, values.problem);
    if (!values.supplyProblem.empty()) {
        const QString problem = QString::fromStdString(values.supplyProblem + "; the part is taken to run at "
                                                       + MicrowireSupply::text(supply_) + " V");
        status_ += QStringLiteral("; ") + problem;
        adapterStatus_->setText(status_);
        showErrorBox(problem);
    }
}

void DeviceConnection::setMicrowireSupply(unsigned millivolts)
{
    supply_ = millivolts;
    adapter_.supplyMillivolts = millivolts;
    simulatedSocket_->microwire()->setSupply(millivolts);
    ConfigFile::saveMicrowireSupply(millivolts);
}

void DeviceConnection::saveConfig()
{
    ConfigFile::save(PortName, VersionText);
}

void DeviceConnection::chooseAdapter(const AdapterSetting &setting, const std::string &settingProblem)
{
    QString status;
    // The adapter in use is let go first: claiming a port or a USB device again while it is
    // still held would fail or wait for ever.
    PortIO.setBackend(nullptr);
    adapter_ = AdapterChoice();
    sharedBusConfirmed_ = false;
    try {
        simulatedSocket_->microwire()->setSupply(supply_);
        AdapterChoice choice = AdapterChooser().choose(setting, DataPort, *simulatedSocket_);
        choice.supplyMillivolts = supply_;
        if (choice.simulated && selected_)
            simulatedSocket_->place(*selected_);
        PortIO.setBackend(choice.backend);
        adapter_ = std::move(choice);
        status = QString::fromStdString(adapter_.statusText);
        if (adapter_.simulated && !simulatedSocket_->heldPart().empty())
            status += QStringLiteral("; its %1 holds a %2 (Socket= in Kavlet.INI)")
                          .arg(QString::fromStdString(simulatedSocket_->heldSocket()),
                               QString::fromStdString(simulatedSocket_->heldPart()));
    } catch (const std::runtime_error &error) {
        PortIO.setBackend(nullptr);
        adapter_ = AdapterChoice();
        status = QStringLiteral("Adapter: none (%1)").arg(QString::fromUtf8(error.what()));
        showErrorBox(QString::fromUtf8(error.what()));
    }
    if (!settingProblem.empty())
        status += QStringLiteral("; automatic choice, because %1").arg(QString::fromStdString(settingProblem));
    status_ = status;
    adapterStatus_->setText(status);
    noteParts({});
    partsAnnounced_.clear();
}

void DeviceConnection::select(const DeviceEntry &entry)
{
    if (simulatorInUse())
        simulatedSocket_->place(entry);
    uint32_t bytes = entry.bytes();
    std::string parts;
    try {
        if (bytes == 0)
            bytes = measure(entry, parts);
    } catch (...) {
        if (simulatorInUse() && selected_)
            simulatedSocket_->place(*selected_);
        throw;
    }
    DeviceCatalogue::select(entry);
    selected_ = &entry;
    bytes_ = bytes;
    noteParts(parts);
    partsAnnounced_.clear();
}

// Only the chip knows the size of a flash its SFDP table describes: it is asked once, reading
// nothing but its ID and table, under the lock as any other access.
uint32_t DeviceConnection::measure(const DeviceEntry &entry, std::string &parts)
{
    const ChipLock hold(ChipSite::locksFor(adapter_, *simulatedSocket_, entry),
                        [] { QCoreApplication::processEvents(); });
    if (simulatorInUse())
        simulatedSocket_->reload();
    return adapter_.chipAccess(entry, true, false, nullptr, &parts)->size();
}

const DeviceEntry &DeviceConnection::device() const
{
    return selected_ ? *selected_ : DeviceCatalogue::entries().front();
}

uint32_t DeviceConnection::deviceBytes() const
{
    return selected_ ? bytes_ : device().bytes();
}

int DeviceConnection::addressDigits() const
{
    return ::addressDigits(deviceBytes() - 1);
}

void DeviceConnection::requireAdapter() const
{
    if (!adapter_.master && !adapter_.spi && !PortIO.backend())
        throw PortError("No adapter is in use (" + adapterStatus_->text().toStdString()
                        + "): choose a port that exists under Setup, or an adapter under Adapter");
}

bool DeviceConnection::confirmSharedBus(QWidget *parent)
{
    if (!adapter_.sharedBus || sharedBusConfirmed_)
        return true;
    sharedBusConfirmed_ = SharedBusQuestion::ask(parent, adapter_.statusText, adapter_.simulated);
    return sharedBusConfirmed_;
}

std::unique_ptr<ChipAccess> DeviceConnection::chipAccess(bool unprotect)
{
    // The classic types byte by byte, as they always were; the other sizes with the fast
    // transfers.
    std::string note;
    std::string parts;
    std::unique_ptr<ChipAccess> chip = adapter_.chipAccess(device(), !device().classic(), unprotect, &note, &parts);
    if (device().spi)
        noteParts(parts);
    // Where the SPI clock is found on the chip, the line says which it is.
    if (adapter_.settleSpiClock && device().spi)
        adapterStatus_->setText(status_ + QStringLiteral("; ") + QString::fromStdString(note));
    // A flash sized by its SFDP table may have been swapped for another since it was chosen.
    if (chip->size() != deviceBytes())
        throw std::runtime_error("The flash in the SPI socket now has " + std::to_string(chip->size())
                                 + " bytes, not the " + std::to_string(deviceBytes()) + " it had when "
                                 + device().name + " was chosen: choose it again from the SPI menu");
    return chip;
}

std::unique_ptr<ChipAccess> DeviceConnection::pageReader() const
{
    // A SPI or Microwire memory is read the fast way already, and checked once: no second access.
    if (device().spi || device().microwire)
        return nullptr;
    return adapter_.chipAccess(device(), device().pageWrites());
}

std::unique_ptr<ChipLock> DeviceConnection::holdChip(const std::function<void()> &whileWaiting)
{
    auto hold = std::make_unique<ChipLock>(ChipSite::locksFor(adapter_, *simulatedSocket_, device()), whileWaiting);
    if (simulatorInUse())
        simulatedSocket_->reload();
    return hold;
}

// The status line has no room at the window's size for the parts and what tells them apart:
// it keeps them in its tool tip, as rich text so that they wrap.
void DeviceConnection::noteParts(const std::string &parts)
{
    parts_ = QString::fromStdString(parts);
    if (!parts_.isEmpty()) {
        parts_[0] = parts_[0].toUpper();
        parts_ += QStringLiteral(".");
    }
    adapterStatus_->setToolTip(parts_.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(parts_.toHtmlEscaped()));
}

void DeviceConnection::announceParts(QWidget *parent)
{
    if (parts_.isEmpty() || parts_ == partsAnnounced_)
        return;
    partsAnnounced_ = parts_;
    QMessageBox(QMessageBox::Information, QStringLiteral("Several parts of one ID"), parts_, QMessageBox::Ok, parent)
        .exec();
}

ChipSite DeviceConnection::site(ChipAccess &chip, ChipAccess &reader)
{
    ChipSite site{chip, reader, ChipSite::chipNameOf(chip, device()), ChipSite::locksFor(adapter_, *simulatedSocket_, device()), {}, {}};
    if (simulatorInUse()) {
        site.reload = [this] { simulatedSocket_->reload(); };
        site.keep = [this] { simulatedSocket_->save(); };
    }
    return site;
}
