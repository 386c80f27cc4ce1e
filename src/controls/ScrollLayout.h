#pragma once

#include "TCustomScrollText.h"

#include <QList>
#include <QPoint>
#include <QSize>

// Geometry of the scrolling block as plain arithmetic: no fonts and no painting, so the
// positions can be checked with exact numbers.
namespace ScrollLayout {

struct Metrics {
    int lineHeight = 0;
    int blockWidth = 0;
    int blockHeight = 0;
    int centerX = 0;
    int centerY = 0;
};

// Nearest integer, a half going to the even neighbour.
int roundHalfEven(double value);

// Extra pixels the highlight and shadow copies add to each line's width and height.
int styleAllowance(TCustomScrollText::TTextStyle style, int depth);

// fontHeight includes the internal leading once; it is added a second time between lines.
Metrics measure(int fontHeight, int internalLeading, const QList<int> &lineWidths,
                TCustomScrollText::TTextStyle style, int depth, const QSize &control);

// Top-left corner of the block at the given step of a pass of the given number of steps.
QPoint blockOrigin(TCustomScrollText::TScrollDirection direction, int step, int steps,
                   const Metrics &metrics, const QSize &control);

// Horizontal offset of one line of the given width inside the block.
int lineOffset(TCustomScrollText::TAlignment alignment, int blockWidth, int textWidth);

} // namespace ScrollLayout
