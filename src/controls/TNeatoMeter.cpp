/*
 * Paints the meter and keeps the settings that shape it. A setter given a new value stores it and
 * repaints at once; paintEvent then has composeImage build the whole picture in memory. There the
 * border, the bevel and the bar are drawn in that order, working inwards: the first two shrink a
 * shared rectangle by what they used, and DrawMeter fills what is left. MeterGeometry supplies the
 * split into filled and remaining parts and the place of the text.
 */
#include "TNeatoMeter.h"

#include "DTUtil.h"
#include "MeterGeometry.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Fills the pixels a pen line from `from` to `to` covers, end point excluded; the lines of
// the border and the bevel are all horizontal or vertical.
void line(QPainter &canvas, QPoint from, QPoint to, const QColor &colour)
{
    // With equal ends the step would be zero and one pixel would be filled where none belongs.
    if (from == to)
        return;
    const QPoint step(to.x() > from.x() ? 1 : (to.x() < from.x() ? -1 : 0),
                      to.y() > from.y() ? 1 : (to.y() < from.y() ? -1 : 0));
    // A QRect built from two points includes both corners, so the end is pulled back one pixel:
    // (0,24) to (179,24) fills x 0 to 178, and (179,0) to (0,0) fills x 1 to 179.
    const QPoint last = to - step;
    canvas.fillRect(QRect(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                          QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y()))),
                    colour);
}

} // namespace

TNeatoMeter::TNeatoMeter(QWidget *parent) : TMeterBase(parent)
{
    // paintEvent covers the whole widget with its image, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(180, 25);
}

QSize TNeatoMeter::sizeHint() const
{
    return QSize(180, 25);
}

// repaint() paints a visible widget before it returns, so progress shows even while the caller
// keeps the event loop waiting. Equal values skip that cost.
template <typename T> void TNeatoMeter::setAndRepaint(T &stored, const T &value)
{
    if (value == stored)
        return;
    stored = value;
    repaint();
}

void TNeatoMeter::setBevelDepth(int depth)
{
    // The depth is limited before it is compared: 25 becomes 10, and a second 25 repaints nothing.
    setAndRepaint(bevelDepth_, std::clamp(depth, 0, MaxBevelDepth));
}

void TNeatoMeter::setBevelType(TBevelType type)
{
    setAndRepaint(bevelType_, type);
}

void TNeatoMeter::setBitmap(const QPixmap &bitmap)
{
    // QPixmap has no equality operator, so setAndRepaint cannot serve here. Only assigning the
    // member to itself is skipped; an equal copy still repaints.
    if (&bitmap == &bitmap_)
        return;
    bitmap_ = bitmap;
    repaint();
}

void TNeatoMeter::setBitmapDrawStyle(TBitmapDrawStyle style)
{
    setAndRepaint(bitmapDrawStyle_, style);
}

void TNeatoMeter::setDirection(TMeterDirection direction)
{
    setAndRepaint(direction_, direction);
}

void TNeatoMeter::setStyle(TMeterStyle style)
{
    setAndRepaint(style_, style);
}

void TNeatoMeter::setUseFontColor(bool use)
{
    setAndRepaint(useFontColor_, use);
}

// Composed off-screen and copied in one piece, so repainting at every step does not flicker.
void TNeatoMeter::paintEvent(QPaintEvent *)
{
    const QImage image = composeImage();
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

QImage TNeatoMeter::composeImage() const
{
    QRect r = rect();
    QImage image(r.size(), QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so it is filled before anything is drawn.
    image.fill(palette().color(QPalette::Button));
    QPainter canvas(&image);
    if (BorderStyle() == bsSingle)
        DrawBorder(canvas, r);
    // DrawBevel does not test for btNone and would give it the raised colours, so the decision to
    // draw falls here.
    if (MeterGeometry::bevelRings(bevelDepth_, bevelType_) > 0)
        DrawBevel(canvas, r);
    DrawMeter(canvas, r);
    return image;
}

void TNeatoMeter::DrawBorder(QPainter &canvas, QRect &r) const
{
    const QColor frame = palette().color(QPalette::WindowText);
    const int right = r.x() + r.width() - 1;
    const int bottom = r.y() + r.height() - 1;
    canvas.fillRect(QRect(r.x(), r.y(), r.width(), 1), frame);
    canvas.fillRect(QRect(r.x(), bottom, r.width(), 1), frame);
    canvas.fillRect(QRect(r.x(), r.y(), 1, r.height()), frame);
    canvas.fillRect(QRect(right, r.y(), 1, r.height()), frame);
    r.adjust(1, 1, -1, -1);
}

// Each ring: bottom row and right column in the first colour, then top row and left column
// in the second, as pen lines that leave out their end points.
void TNeatoMeter::DrawBevel(QPainter &canvas, QRect &r) const
{
    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor first = bevelType_ == btInset ? highlight : shadow;
    const QColor second = bevelType_ == btInset ? shadow : highlight;
    for (int ring = 0; ring < bevelDepth_; ++ring) {
        const int left = r.x();
        const int top = r.y();
        const int right = r.x() + r.width();
        const int bottom = r.y() + r.height();
        // On a 180 by 25 rectangle at the origin the four lines cover x 0 to 178, y 24 to 1, x 179
        // to 1 and y 0 to 23. Each pixel of the ring is painted once, and the bottom corners take
        // the first colour, the top ones the second.
        line(canvas, QPoint(left, bottom - 1), QPoint(right - 1, bottom - 1), first);
        line(canvas, QPoint(right - 1, bottom - 1), QPoint(right - 1, top), first);
        line(canvas, QPoint(right - 1, top), QPoint(left, top), second);
        line(canvas, QPoint(left, top), QPoint(left, bottom - 1), second);
        r.adjust(1, 1, -1, -1);
    }
}

void TNeatoMeter::DrawMeter(QPainter &canvas, const QRect &r) const
{
    if (r.isEmpty()) // border and bevel took the whole control
        return;
    const MeterGeometry::Parts parts =
        MeterGeometry::meterParts(r, direction_, Completed(), Total());
    // Set before either branch, because drawText measures with the canvas font.
    canvas.setFont(font());
    if (bitmap_.isNull())
        drawPlainParts(canvas, parts.filled, parts.remaining);
    else
        drawPictureParts(canvas, r, parts.filled, parts.remaining);
}

void TNeatoMeter::drawPlainParts(QPainter &canvas, const QRect &a, const QRect &b) const
{
    canvas.fillRect(a, ForeColor());
    // The text is drawn once per part, each time clipped to that part, so a letter crossing the
    // edge changes colour there.
    drawText(canvas, a, useFontColor_ ? FontColor() : BackColor());
    if (Percent() < 100) {
        canvas.fillRect(b, BackColor());
        drawText(canvas, b, useFontColor_ ? FontColor() : ForeColor());
    }
}

void TNeatoMeter::drawPictureParts(QPainter &canvas, const QRect &inner, const QRect &a,
                                   const QRect &b) const
{
    switch (bitmapDrawStyle_) {
    case dsStretch:
        // The picture is scaled to the filled part, so it widens or grows with progress.
        canvas.drawPixmap(a, bitmap_);
        canvas.fillRect(b, BackColor());
        break;
    case dsTile:
        TileBitmap(canvas, bitmap_, a);
        canvas.fillRect(b, BackColor());
        break;
    case dsTileInvert:
        TileBitmap(canvas, bitmap_, inner);
        canvas.save();
        // XOR with white inverts each colour channel, 0x20 becoming 0xDF, so the remaining part
        // shows the tiles as a negative. The restore below puts back normal drawing for the text.
        canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        canvas.fillRect(b, Qt::white);
        canvas.restore();
        break;
    }
    drawText(canvas, inner, FontColor());
}

void TNeatoMeter::drawText(QPainter &canvas, const QRect &clip, const QColor &colour) const
{
    const QString text = MeterGeometry::meterText(Caption(), ShowPercent(), Percent());
    if (text.isEmpty() || clip.isEmpty())
        return;
    const QFontMetrics metrics(canvas.font());
    // Placed from the size of the control, not from clip, so the pieces drawn for both parts line
    // up.
    const QPoint anchor = MeterGeometry::textAnchor(size(), metrics.height());
    const int left = anchor.x() - metrics.horizontalAdvance(text) / 2;
    canvas.save();
    canvas.setClipRect(clip);
    canvas.setPen(colour);
    // QPainter takes the baseline here, so the ascent is added to the top of the text.
    canvas.drawText(QPoint(left, anchor.y() + metrics.ascent()), text);
    canvas.restore();
}
