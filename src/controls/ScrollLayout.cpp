/*
 * Computes where a scrolling text block and its lines stand, from plain numbers. measure sizes the
 * block from font metrics and line widths, blockOrigin combines that result with a step to place
 * the block's corner, and lineOffset shifts a line inside the block. No state is kept between
 * calls.
 */
#include "ScrollLayout.h"

#include <algorithm>
#include <cmath>

namespace ScrollLayout {

int roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double fraction = value - below;
    if (fraction > 0.5)
        return static_cast<int>(below) + 1;
    if (fraction < 0.5)
        return static_cast<int>(below);
    // Exactly half: 2.5 has the even 2 below it and gives 2, while 3.5 has 3 below it and gives 4.
    const bool belowIsEven = std::fmod(below, 2.0) == 0.0;
    return static_cast<int>(belowIsEven ? below : below + 1);
}

int styleAllowance(TCustomScrollText::TTextStyle style, int depth)
{
    switch (style) {
    case TCustomScrollText::tsRaised:
    case TCustomScrollText::tsLowered:
        return 2 * depth;
    case TCustomScrollText::tsShaddow:
        return depth;
    case TCustomScrollText::tsNormal:
        break;
    }
    return 0;
}

Metrics measure(int fontHeight, int internalLeading, const QList<int> &lineWidths,
                TCustomScrollText::TTextStyle style, int depth, const QSize &control)
{
    const int allowance = styleAllowance(style, depth);
    Metrics m;
    m.lineHeight = fontHeight + internalLeading + allowance;
    for (int width : lineWidths)
        m.blockWidth = std::max(m.blockWidth, width + allowance);
    m.blockHeight = static_cast<int>(lineWidths.size()) * m.lineHeight;
    // A block at least as large as the control starts at 0, not at a negative centre.
    m.centerX = control.width() > m.blockWidth ? (control.width() - m.blockWidth) / 2 : 0;
    m.centerY = control.height() > m.blockHeight ? (control.height() - m.blockHeight) / 2 : 0;
    return m;
}

QPoint blockOrigin(TCustomScrollText::TScrollDirection direction, int step, int steps,
                   const Metrics &metrics, const QSize &control)
{
    // step may exceed steps; p then passes 1 and the block moves on beyond the far edge.
    const double p = static_cast<double>(step) / std::max(steps, 1);
    const int pathX = metrics.blockWidth + control.width();
    const int pathY = metrics.blockHeight + control.height();
    switch (direction) {
    case TCustomScrollText::sdRightToLeft:
        // A block 100 wide in a control 200 wide has pathX 300: p = 0 gives x = 200, just outside
        // the right edge, and p = 1 gives -100, just outside the left one.
        return {roundHalfEven((1.0 - p) * pathX) - metrics.blockWidth, metrics.centerY};
    case TCustomScrollText::sdLeftToRight:
        return {roundHalfEven(p * pathX) - metrics.blockWidth, metrics.centerY};
    case TCustomScrollText::sdTopToBottom:
        return {metrics.centerX, roundHalfEven(p * pathY) - metrics.blockHeight};
    case TCustomScrollText::sdBottomToTop:
        return {metrics.centerX, roundHalfEven((1.0 - p) * pathY) - metrics.blockHeight};
    case TCustomScrollText::sdStatic:
        break;
    }
    return {metrics.centerX, metrics.centerY};
}

int lineOffset(TCustomScrollText::TAlignment alignment, int blockWidth, int textWidth)
{
    switch (alignment) {
    case TCustomScrollText::taRightJustify:
        return blockWidth - textWidth;
    case TCustomScrollText::taLeftJustify:
        return 0;
    case TCustomScrollText::taCenter:
        break;
    }
    // Block 101 and text 50 give 50.5 - 25 = 25.5, which rounds to 26.
    return roundHalfEven(blockWidth * 0.5 - textWidth * 0.5);
}

} // namespace ScrollLayout
