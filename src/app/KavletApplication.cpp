#include "KavletApplication.h"

#include "ErrorBox.h"

#include <exception>

KavletApplication::KavletApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool KavletApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorBox(tr("An unknown error ended the last command"));
    }
    return false;
}
