#include "FloodFill.h"

#include <vector>

namespace {

bool sameColour(QRgb a, QRgb b)
{
    return (a & RGB_MASK) == (b & RGB_MASK);
}

} // namespace

void floodFill(QImage &image, const QPoint &start, QRgb target, QRgb replacement)
{
    if (!image.rect().contains(start) || sameColour(target, replacement)
        || !sameColour(image.pixel(start), target))
        return;

    const QRgb fill = qRgb(qRed(replacement), qGreen(replacement), qBlue(replacement));
    std::vector<QPoint> pending{start};
    while (!pending.empty()) {
        const QPoint p = pending.back();
        pending.pop_back();
        if (!image.rect().contains(p) || !sameColour(image.pixel(p), target))
            continue;
        image.setPixel(p, fill);
        pending.push_back(p + QPoint(1, 0));
        pending.push_back(p + QPoint(-1, 0));
        pending.push_back(p + QPoint(0, 1));
        pending.push_back(p + QPoint(0, -1));
    }
}
