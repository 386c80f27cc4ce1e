#include "SharedBusQuestion.h"

#include <QMessageBox>
#include <QRegularExpression>

QString SharedBusQuestion::text(const std::string &statusText, bool simulated)
{
    QString bus = QString::fromStdString(statusText);
    bus.remove(QRegularExpression(QStringLiteral("^Adapter: ")));
    if (simulated)
        return QStringLiteral("This changes the chip on the %1.\n\n"
                              "On an I2C bus of this machine Kavlet asks first, since the machine's own "
                              "EEPROMs may sit at these addresses (50 to 57 hex). This bus is a model: "
                              "only the simulated chip changes.\n\nWrite to this bus?")
            .arg(bus);
    return QStringLiteral("This changes the chip on the %1.\n\n"
                          "That is an I2C bus of this machine itself: its own memory modules may hold "
                          "EEPROMs at these addresses (50 to 57 hex), and a module whose EEPROM is "
                          "overwritten may keep the machine from starting.\n\nWrite to this bus?")
        .arg(bus);
}

bool SharedBusQuestion::ask(QWidget *parent, const std::string &statusText, bool simulated)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kavlet"), text(statusText, simulated),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
