#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The frameless start-up picture; FormActivate holds start-up until Timer1 has fired once.
class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

    void FormActivate(QObject *Sender);
    void Timer1Timer(QObject *Sender);

    QLabel *Image1;
    QTimer *Timer1;
};

extern TSplashForm *SplashForm;
extern bool SplashTimeUp;
