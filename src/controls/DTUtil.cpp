#include "DTUtil.h"

namespace {

// Whole tiles needed to cover `extent`: one more for a remainder, and at least one.
int tileCount(int extent, int tile)
{
    const int count = extent / tile;
    return count + ((extent % tile != 0 || count == 0) ? 1 : 0);
}

} // namespace

void TileBitmap(QPainter &canvas, const QPixmap &bitmap, const QRect &rect)
{
    const int w = rect.width();
    const int h = rect.height();
    const int bw = bitmap.width();
    const int bh = bitmap.height();
    if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0)
        return;

    const int rows = tileCount(h, bh);
    const int cols = tileCount(w, bw);
    for (int row = 0; row < rows; ++row) {
        const int tileH = row == rows - 1 ? h - (rows - 1) * bh : bh;
        for (int col = 0; col < cols; ++col) {
            const int tileW = col == cols - 1 ? w - (cols - 1) * bw : bw;
            canvas.drawPixmap(rect.x() + col * bw, rect.y() + row * bh, bitmap, 0, 0, tileW,
                              tileH);
        }
    }
}
