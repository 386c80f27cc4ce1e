#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>

// Covers `rect` with copies of `bitmap` from its top-left corner, row by row; the last row
// and column are cut to the rectangle, so nothing is drawn outside it.
void TileBitmap(QPainter &canvas, const QPixmap &bitmap, const QRect &rect);
