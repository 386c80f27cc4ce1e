/*
 * Turns a meter's client area and progress values into the rectangles, text and text position a
 * painter needs. The client is first shrunk by border and bevel, then split along the direction
 * into a filled and a remaining part that share one edge. The functions keep no state.
 */
#include "MeterGeometry.h"

#include <algorithm>

namespace MeterGeometry {

namespace {

QRect fromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

int bevelRings(int bevelDepth, TNeatoMeter::TBevelType type)
{
    return bevelDepth > 0 && type != TNeatoMeter::btNone ? bevelDepth : 0;
}

QRect innerRect(const QRect &client, TMeterBase::TBorderStyle border, int bevelDepth,
                TNeatoMeter::TBevelType type)
{
    const int n = (border == TMeterBase::bsSingle ? 1 : 0) + bevelRings(bevelDepth, type);
    return client.adjusted(n, n, -n, -n);
}

int fillLength(int extent, int completed, int total)
{
    // The product is taken in 64 bits and the division drops the fraction: extent 50, completed
    // 33, total 100 gives 1650 / 100 = 16. total must not be 0.
    const qint64 length = static_cast<qint64>(extent) * completed / total;
    // A tiny client can leave a negative extent; the upper bound is then 0, as std::clamp needs
    // its bounds in order.
    return static_cast<int>(std::clamp<qint64>(length, 0, std::max(extent, 0)));
}

Parts meterParts(const QRect &inner, TNeatoMeter::TMeterDirection direction, int completed,
                 int total)
{
    const int left = inner.x();
    const int top = inner.y();
    const int right = inner.x() + inner.width();
    const int bottom = inner.y() + inner.height();
    const int fillW = fillLength(inner.width(), completed, total);
    const int fillH = fillLength(inner.height(), completed, total);

    switch (direction) {
    case TNeatoMeter::mdRightToLeft:
        // With inner x 10, width 50 and fillW 16, the filled part spans 44 to 60 and the rest 10
        // to 44.
        return {fromEdges(right - fillW, top, right, bottom),
                fromEdges(left, top, right - fillW, bottom)};
    case TNeatoMeter::mdTopToBottom:
        return {fromEdges(left, top, right, top + fillH),
                fromEdges(left, top + fillH, right, bottom)};
    case TNeatoMeter::mdBottomToTop:
        return {fromEdges(left, bottom - fillH, right, bottom),
                fromEdges(left, top, right, bottom - fillH)};
    case TNeatoMeter::mdLeftToRight:
        break;
    }
    return {fromEdges(left, top, left + fillW, bottom), fromEdges(left + fillW, top, right, bottom)};
}

QString meterText(const QString &caption, bool showPercent, int percent)
{
    if (!caption.isEmpty())
        return caption;
    return showPercent ? QString::number(percent) + QLatin1Char('%') : QString();
}

QPoint textAnchor(const QSize &client, int textHeight)
{
    return QPoint(client.width() / 2, (client.height() - textHeight) / 2);
}

} // namespace MeterGeometry
