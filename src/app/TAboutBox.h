#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QTimer;

// Shows the program name and version; beeps when shown and closes itself after three seconds.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    void FormActivate(QObject *Sender);
    void Timer1Timer(QObject *Sender);

    QFrame *Panel1;
    QLabel *ProgramIcon;
    QLabel *Label2;
    QLabel *Label1;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    QLabel *Label6;
    QLabel *Label7;
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *addLabel(const QString &name, const QRect &geometry, const QString &text,
                     const QFont &font);
};

extern TAboutBox *AboutBox;
