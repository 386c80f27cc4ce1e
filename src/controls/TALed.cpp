#include "TALed.h"

#include "FloodFill.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

const QRgb KeyGreen = qRgb(0, 255, 0);

const char *resourceName(TALed::TLEDStyle style)
{
    static const char *const names[] = {":/ALEDSM",   ":/ALEDLG", ":/ALEDSQSM",
                                        ":/ALEDSQLG", ":/ALEDVT", ":/ALEDHZ"};
    return names[style];
}

} // namespace

// The images live in a static library; without an explicit call the linker drops them.
// Q_INIT_RESOURCE must be used outside any namespace.
static void initLedResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(leds);
        return true;
    }();
    Q_UNUSED(done);
}

TALed::TALed(QWidget *parent) : QWidget(parent)
{
    initLedResources();
    BuildImages();
}

TALed::~TALed()
{
    StopBlink();
    FreeImages();
}

QSize TALed::sizeHint() const
{
    return FImages[0].size();
}

void TALed::setLEDStyle(TLEDStyle style)
{
    if (style == ledStyle_)
        return;
    ledStyle_ = style;
    BuildImages();
    repaint();
}

void TALed::setValue(bool value)
{
    if (value == value_)
        return;
    value_ = value;
    if (value_) {
        ShowLit();
        if (blink_)
            StartBlink();
    } else {
        StopBlink();
        ShowUnlit();
    }
}

void TALed::setBlink(bool blink)
{
    if (blink == blink_)
        return;
    if (value_)
        ShowLit();
    else
        ShowUnlit();
    blink_ = blink;
    if (blink_ && value_)
        StartBlink();
    else
        StopBlink();
}

void TALed::setTrueColor(const QColor &color)
{
    setColor(trueColor_, color);
}

void TALed::setFalseColor(const QColor &color)
{
    setColor(falseColor_, color);
}

// Stopping and restarting the blink around the rebuild restarts the phase on the lit image.
void TALed::setColor(QColor &stored, const QColor &color)
{
    if (color == stored)
        return;
    const bool wasBlinking = blink_;
    if (wasBlinking)
        setBlink(false);
    stored = color;
    BuildImages();
    setBlink(wasBlinking);
    repaint();
}

void TALed::setInterval(int interval)
{
    interval_ = interval;
    if (FBlinkTimer)
        runBlinkTimer();
}

// A blink timer of no positive interval gives no ticks at all; Qt's would tick on every pass
// of the event loop.
void TALed::runBlinkTimer()
{
    FBlinkTimer->setInterval(interval_);
    if (interval_ > 0)
        FBlinkTimer->start();
    else
        FBlinkTimer->stop();
}

void TALed::BuildImages()
{
    FreeImages();
    const QImage loaded = QImage(QString::fromLatin1(resourceName(ledStyle_)))
                              .convertToFormat(QImage::Format_RGB32);
    resize(loaded.size());
    FImages[0] = loaded;
    FImages[1] = loaded.copy();
    const QPoint centre(width() / 2, height() / 2);
    floodFill(FImages[0], centre, KeyGreen, trueColor_.rgb());
    floodFill(FImages[1], centre, KeyGreen, falseColor_.rgb());
}

void TALed::FreeImages()
{
    FImages[0] = QImage();
    FImages[1] = QImage();
}

void TALed::ShowLit()
{
    FShownImage = 0;
    repaint();
}

void TALed::ShowUnlit()
{
    FShownImage = 1;
    repaint();
}

void TALed::StartBlink()
{
    if (FBlinkTimer)
        return;
    FShownImage = 0;
    FBlinkTimer = new QTimer(this);
    connect(FBlinkTimer, &QTimer::timeout, this, &TALed::BlinkTick);
    runBlinkTimer();
}

// A handler of OnTimer may stop the blink from inside the timer's own signal; that timer is
// stopped at once but deleted only once control is back in the event loop.
void TALed::StopBlink()
{
    if (!FBlinkTimer)
        return;
    FBlinkTimer->stop();
    if (inBlinkTick_)
        FBlinkTimer->deleteLater();
    else
        delete FBlinkTimer;
    FBlinkTimer = nullptr;
}

void TALed::BlinkTick()
{
    FShownImage = 1 - FShownImage;
    repaint();
    inBlinkTick_ = true;
    emit OnTimer(this);
    inBlinkTick_ = false;
}

void TALed::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(rect(), FImages[FShownImage]);
}

void TALed::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    emit OnMouseEnter(this);
}

void TALed::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    emit OnMouseLeave(this);
}

void TALed::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    pressed_ = event->button() == Qt::LeftButton;
}

void TALed::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    const bool click = pressed_ && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        emit OnClick(this);
}
