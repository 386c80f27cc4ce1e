#pragma once

#include <QImage>
#include <QPoint>
#include <QRgb>

// Replaces every pixel of colour `target` that is 4-connected to `start` with `replacement`.
// Nothing changes when the start pixel is not `target` or the two colours are equal.
// Colours are compared without their alpha; `image` must be RGB32 or ARGB32.
void floodFill(QImage &image, const QPoint &start, QRgb target, QRgb replacement);
