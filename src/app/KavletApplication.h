#pragma once

#include <QApplication>

// The application object. Every exception that escapes an event handler (including handlers run
// from nested modal loops and processEvents) ends up in notify(), is shown in the error box, and
// the program goes on with the next event.
class KavletApplication : public QApplication {
    Q_OBJECT
public:
    KavletApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
