/*
 * Scrolls a block of text lines by counting steps on a timer and painting the block at the
 * position that belongs to the current step. Setters for text and look go through LayoutChanged,
 * which measures and requests a paint; direction and continuity start or stop the timer.
 * ScrollTick advances the counter, repaints and emits the signals, and paintEvent asks
 * ScrollLayout for the origin before drawing line by line. The step counter and the measured block
 * fields are the state these paths share.
 */
#include "TCustomScrollText.h"

#include "ScrollLayout.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

namespace {

// Bounds of the timer interval in milliseconds. The lower one keeps out 0, with which a Qt timer
// fires on every pass of the event loop.
constexpr int kMinSpeed = 1;
constexpr int kMaxSpeed = 1000;

QFont defaultLetteringFont()
{
    // Arial where installed, else a metric-compatible face, else a plain sans face.
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    return font;
}

} // namespace

TCustomScrollText::TCustomScrollText(QWidget *parent)
    : QWidget(parent)
    , FScrollTimer(new QTimer(this))
    , items_{QStringLiteral("ScrollText")}
    , color_(palette().color(QPalette::Button))
{
    resize(200, 20);
    setFont(defaultLetteringFont());
    FScrollTimer->setTimerType(Qt::PreciseTimer);
    FScrollTimer->setInterval(speed_);
    connect(FScrollTimer, &QTimer::timeout, this, &TCustomScrollText::ScrollTick);
    // Comes last because it starts the timer, which by now has its interval and its connection.
    setScrollDirection(sdRightToLeft);
}

void TCustomScrollText::setItems(const QStringList &items)
{
    items_ = items;
    LayoutChanged();
}

void TCustomScrollText::setScrollDirection(TScrollDirection direction)
{
    // The step is kept, so leaving sdStatic resumes the pass where it stopped, and a switch
    // between two directions continues at the same fraction of the new path.
    scrollDirection_ = direction;
    if (scrollDirection_ == sdStatic)
        StopScroll();
    else
        StartScroll(FCurrentStep);
}

void TCustomScrollText::setSteps(int steps)
{
    // The progress fraction divides by the step count.
    steps = std::max(steps, 1);
    if (steps == steps_)
        return;
    // If the current step already lies beyond the new count, the next tick ends the pass.
    steps_ = steps;
}

void TCustomScrollText::setSpeed(int speed)
{
    speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    if (speed == speed_)
        return;
    speed_ = speed;
    FScrollTimer->setInterval(speed_);
}

void TCustomScrollText::setContinuous(bool continuous)
{
    if (continuous == continuous_)
        return;
    continuous_ = continuous;
    // Starts the timer again if a finished single pass had stopped it; StartScroll leaves a
    // running timer alone.
    if (scrollDirection_ != sdStatic)
        StartScroll(FCurrentStep);
}

void TCustomScrollText::setTextStyle(TTextStyle style)
{
    if (style == textStyle_)
        return;
    textStyle_ = style;
    LayoutChanged();
}

void TCustomScrollText::setDepth(int depth)
{
    if (depth == depth_)
        return;
    depth_ = depth;
    LayoutChanged();
}

void TCustomScrollText::setAlignment(TAlignment alignment)
{
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    LayoutChanged();
}

void TCustomScrollText::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    LayoutChanged();
}

void TCustomScrollText::setFontColor(const QColor &color)
{
    if (color == fontColor_)
        return;
    fontColor_ = color;
    LayoutChanged();
}

void TCustomScrollText::changeEvent(QEvent *event)
{
    // The lettering uses the widget's own font, so a font change arrives here and not through a
    // setter of this class.
    if (event->type() == QEvent::FontChange)
        LayoutChanged();
    QWidget::changeEvent(event);
}

void TCustomScrollText::MeasureText()
{
    const QFontMetrics metrics(font());
    // The font height counts the internal leading once: the part above the em square.
    const int internalLeading = std::max(0, metrics.height() - QFontInfo(font()).pixelSize());
    QList<int> widths;
    widths.reserve(items_.size());
    for (const QString &line : std::as_const(items_))
        widths.append(metrics.horizontalAdvance(line));
    // A font height of 16 with a pixel size of 13 has a leading of 3, so a tsNormal line takes 16
    // + 3 = 19 pixels.
    const ScrollLayout::Metrics m = ScrollLayout::measure(metrics.height(), internalLeading, widths,
                                                          textStyle_, depth_, size());
    FLineHeight = m.lineHeight;
    FBlockWidth = m.blockWidth;
    FBlockHeight = m.blockHeight;
    FCenterX = m.centerX;
    FCenterY = m.centerY;
}

void TCustomScrollText::LayoutChanged()
{
    MeasureText();
    update();
}

void TCustomScrollText::StartScroll(int step)
{
    if (FScrollTimer->isActive())
        return;
    // A step outside 0..steps_ is ignored and the old one stays, but the timer starts either way.
    if (step >= 0 && step <= steps_)
        FCurrentStep = step;
    FScrollTimer->start();
}

void TCustomScrollText::StopScroll()
{
    FScrollTimer->stop();
}

void TCustomScrollText::ScrollTick()
{
    // A timeout already queued when the scroll was stopped.
    if (!FScrollTimer->isActive())
        return;
    if (FCurrentStep == 0)
        emit OnBegin(this);
    ++FCurrentStep;
    // repaint draws a visible widget at once instead of queuing the paint, so OnStep handlers run
    // after the new position is on display.
    repaint();
    emit OnStep(this);
    // With 80 steps a pass takes 81 ticks: the last one paints step 81, a little past the far
    // edge, and then ends the pass.
    if (FCurrentStep > steps_) {
        FScrollTimer->stop();
        emit OnEnd(this);
        // Reset only after OnEnd, so its handlers still read the final step from CurrentStep.
        FCurrentStep = 0;
        if (continuous_)
            StartScroll(0);
    }
}

void TCustomScrollText::paintEvent(QPaintEvent *)
{
    // Measured on every paint because the centring depends on the control's size, and a resize
    // does not go through LayoutChanged.
    MeasureText();
    // Composed off-screen and copied in one piece so the moving text does not flicker.
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2 a 200 x 20 control gets a 400 x 40 pixmap; setting the ratio on it lets the
    // drawing below stay in logical coordinates.
    QPixmap buffer(size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(color_);
    {
        // The enclosing braces end this painter before the pixmap is drawn onto the widget.
        QPainter canvas(&buffer);
        canvas.setFont(font());
        ScrollLayout::Metrics m;
        m.lineHeight = FLineHeight;
        m.blockWidth = FBlockWidth;
        m.blockHeight = FBlockHeight;
        m.centerX = FCenterX;
        m.centerY = FCenterY;
        const QPoint origin =
                ScrollLayout::blockOrigin(scrollDirection_, FCurrentStep, steps_, m, size());
        for (int i = 0; i < items_.size(); ++i)
            DrawLine(canvas, origin.x(), origin.y() + i * FLineHeight, items_.at(i));
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void TCustomScrollText::DrawLine(QPainter &canvas, int X, int Y, const QString &S)
{
    const int o = ScrollLayout::lineOffset(alignment_, FBlockWidth,
                                           canvas.fontMetrics().horizontalAdvance(S));
    const int D = depth_;
    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    switch (textStyle_) {
    case tsRaised:
        // Light at the upper left and dark at the lower right make the text stand out; tsLowered
        // swaps the two.
        drawCopy(canvas, highlight, X + o - D, Y - D, S);
        drawCopy(canvas, shadow, X + o + D, Y + D, S);
        break;
    case tsLowered:
        drawCopy(canvas, shadow, X + o - D, Y - D, S);
        drawCopy(canvas, highlight, X + o + D, Y + D, S);
        break;
    case tsShaddow:
        drawCopy(canvas, shadow, X + o + D, Y + D, S);
        break;
    case tsNormal:
        break;
    }
    // Drawn last so that the face covers its copies where they overlap.
    drawCopy(canvas, fontColor_, X + o, Y, S);
}

void TCustomScrollText::drawCopy(QPainter &canvas, const QColor &color, int x, int y,
                                 const QString &text)
{
    // (x, y) is the top-left corner of the text cell; Qt places text by its baseline.
    canvas.setPen(color);
    canvas.drawText(x, y + canvas.fontMetrics().ascent(), text);
}
