#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QTimer>

#include <functional>

struct CaughtBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QWidget *parent;
    QMessageBox::StandardButtons buttons;
    QString informativeText;
};

// Runs action; each message box that opens meanwhile (in a modal loop of its own) is noted
// and answered with answer where it offers that button, else closed with OK.
inline QList<CaughtBox> catchMessageBoxes(const std::function<void()> &action,
                                          QMessageBox::StandardButton answer = QMessageBox::Ok)
{
    QList<CaughtBox> caught;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&caught, answer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        caught.append({box->windowTitle(), box->text(), box->icon(), box->parentWidget(),
                       box->standardButtons(), box->informativeText()});
        if (box->button(answer))
            box->button(answer)->click();
        else
            box->done(QMessageBox::Ok);
    });
    watcher.start();
    action();
    return caught;
}
