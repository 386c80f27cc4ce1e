#include "SharedBusQuestion.h"

#include <QMessageBox>
#include <QRegularExpression>

QString SharedBusQuestion::text(const std::string &statusText)
{
    QString bus = QString::fromStdString(statusText);
    bus.remove(QRegularExpression(QStringLiteral("^Adapter: ")));
    return QStringLiteral("This changes the chip on the %1.\n\n"
                          "That is an I2C bus of this machine itself: its own memory modules may hold "
                          "EEPROMs at these addresses (50 to 57 hex), and a module whose EEPROM is "
                          "overwritten may keep the machine from starting.\n\nWrite to this bus?")
        .arg(bus);
}

bool SharedBusQuestion::ask(QWidget *parent, const std::string &statusText)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kavlet"), text(statusText),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
