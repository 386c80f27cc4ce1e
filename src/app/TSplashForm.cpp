#include "TSplashForm.h"

#include "Artwork.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TSplashForm *SplashForm = nullptr;
bool SplashTimeUp = false;

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      Image1(new QLabel(this)), Timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("SplashForm"));
    setFixedSize(510, 382);
    move(screen()->geometry().center() - rect().center());

    // The picture is 512 x 384 and drawn unscaled from the top-left corner, so its last two
    // columns and rows stay outside the window.
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap::fromImage(splashPicture()));

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(2000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
    Timer1->start();
}

void TSplashForm::FormActivate(QObject *)
{
    SplashTimeUp = false;
    // Sleeps until the next event arrives, so the wait keeps painting without spinning.
    while (!SplashTimeUp)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TSplashForm::Timer1Timer(QObject *)
{
    SplashTimeUp = true;
}
