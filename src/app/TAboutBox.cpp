#include "TAboutBox.h"

#include "Artwork.h"
#include "Credits.h"
#include "Fonts.h"
#include "SharedState.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TAboutBox *AboutBox = nullptr;

namespace {

const QColor navy(0, 0, 128);
const QColor blue(0, 0, 255);

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Panel1(new QFrame(this)), Timer1(new QTimer(this))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Kavlet Programmer"));
    setFixedSize(281, 216);
    setFont(sansFont(11));
    move(screen()->geometry().center() - rect().center());

    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(24, 8, 233, 193);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);
    Panel1->setFont(sansFont(13, true));
    setTextColor(Panel1, navy);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 33, 33);
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(programIcon(32));

    Label2 = addLabel(QStringLiteral("Label2"), {88, 24, 74, 24}, QStringLiteral("Kavlet"),
                      sansFont(19, true));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1 = addLabel(QStringLiteral("Label1"), {64, 48, 116, 24}, QStringLiteral("Programmer"),
                      sansFont(19, true));
    Label3 = addLabel(QStringLiteral("Label3"), {83, 80, 0, 0}, QString(), sansFont(13));
    Label4 = addLabel(QStringLiteral("Label4"), {64, 104, 129, 16}, QString::fromLatin1(authorLine),
                      sansFont(13));
    setTextColor(Label4, blue);
    Label5 = addLabel(QStringLiteral("Label5"), {88, 120, 80, 16}, QString::fromLatin1(contactLine),
                      sansFont(13));
    setTextColor(Label5, blue);
    Label6 = addLabel(QStringLiteral("Label6"), {56, 144, 143, 16}, QStringLiteral("Free software"),
                      Panel1->font());
    Label7 = addLabel(QStringLiteral("Label7"), {56, 160, 138, 16}, QStringLiteral("No warranty"),
                      Panel1->font());

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
    Timer1->setInterval(3000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(Timer1); });
}

QLabel *TAboutBox::addLabel(const QString &name, const QRect &geometry, const QString &text,
                            const QFont &font)
{
    auto *label = new QLabel(text, Panel1);
    label->setObjectName(name);
    label->setFont(font);
    label->setGeometry(geometry);
    // Labels grow to their text, as the form's labels do.
    label->resize(label->sizeHint().expandedTo(geometry.size()));
    return label;
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormActivate(this);
}

void TAboutBox::FormActivate(QObject *)
{
    QApplication::beep();
    Label3->setText(QStringLiteral("Ver. ") + QString::fromStdString(VersionText));
    Label3->adjustSize();
    Timer1->start(); // counts from this showing, also when an earlier one was closed early
}

void TAboutBox::Timer1Timer(QObject *)
{
    Timer1->stop();
    close();
}
