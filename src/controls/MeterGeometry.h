#pragma once

#include "TNeatoMeter.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// Where a TNeatoMeter draws what, without painting. Rectangles are QRects built from position
// and size, so a part that ends at column `right` (exclusive) has x() + width() == right.
namespace MeterGeometry {

// Number of rings DrawBevel paints: the depth, or 0 without a bevel.
int bevelRings(int bevelDepth, TNeatoMeter::TBevelType type);

// The client area less the single border and the bevel rings.
QRect innerRect(const QRect &client, TMeterBase::TBorderStyle border, int bevelDepth,
                TNeatoMeter::TBevelType type);

// extent * completed div total, kept within 0..extent (a negative Completed shows no bar).
int fillLength(int extent, int completed, int total);

struct Parts {
    QRect filled;    // part A
    QRect remaining; // part B
};
Parts meterParts(const QRect &inner, TNeatoMeter::TMeterDirection direction, int completed,
                 int total);

// The caption, else the percentage when asked for, else nothing.
QString meterText(const QString &caption, bool showPercent, int percent);

// Horizontal centre and top of the text, both from the whole client area.
QPoint textAnchor(const QSize &client, int textHeight);

} // namespace MeterGeometry
