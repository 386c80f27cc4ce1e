#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A DIP-8 package seen from above, pins left and right, notch at the top.
void drawChip(QPainter &painter, const QRectF &body)
{
    const qreal pinLength = body.width() * 0.18;
    const qreal pitch = body.height() / 4.0;
    const qreal pinThickness = pitch * 0.35;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 200, 205));
    for (int i = 0; i < 4; ++i) {
        const qreal y = body.top() + pitch * (i + 0.5) - pinThickness / 2;
        painter.drawRect(QRectF(body.left() - pinLength, y, pinLength, pinThickness));
        painter.drawRect(QRectF(body.right(), y, pinLength, pinThickness));
    }
    QLinearGradient shade(body.topLeft(), body.bottomRight());
    shade.setColorAt(0, QColor(70, 70, 78));
    shade.setColorAt(1, QColor(25, 25, 30));
    painter.setBrush(shade);
    painter.drawRoundedRect(body, body.width() * 0.06, body.width() * 0.06);
    const qreal notch = body.width() * 0.14;
    painter.setBrush(QColor(15, 15, 18));
    painter.drawPie(QRectF(body.center().x() - notch, body.top() - notch, 2 * notch, 2 * notch),
                    180 * 16, 180 * 16);
    painter.setBrush(QColor(230, 230, 230));
    const qreal dot = body.width() * 0.08;
    painter.drawEllipse(QRectF(body.left() + dot, body.top() + dot, dot, dot));
}

} // namespace

QPixmap programIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.15, size * 0.15);
    drawChip(painter, QRectF(size * 0.32, size * 0.18, size * 0.36, size * 0.64));
    return pixmap;
}

QImage splashPicture()
{
    QImage image(512, 384, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 384);
    sky.setColorAt(0, QColor(0, 0, 96));
    sky.setColorAt(1, QColor(0, 0, 16));
    painter.fillRect(image.rect(), sky);

    // Two bus wires running from the port edge to the chip.
    painter.setPen(QPen(QColor(0, 255, 0), 3));
    painter.drawLine(QPointF(0, 250), QPointF(300, 250));
    painter.setPen(QPen(QColor(255, 200, 0), 3));
    painter.drawLine(QPointF(0, 280), QPointF(300, 280));
    drawChip(painter, QRectF(330, 200, 90, 140));

    painter.setPen(Qt::white);
    QFont title(QStringLiteral("Sans Serif"));
    title.setPixelSize(64);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 40, 512, 80), Qt::AlignCenter, QStringLiteral("Kavlet"));
    QFont subtitle = title;
    subtitle.setPixelSize(20);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.setPen(QColor(0, 255, 0));
    painter.drawText(QRect(0, 120, 512, 30), Qt::AlignCenter,
                     QStringLiteral("24Cxx / SDA serial EEPROM programmer"));
    painter.setPen(QColor(180, 180, 255));
    painter.drawText(QRect(20, 222, 280, 24), Qt::AlignLeft, QStringLiteral("SCL"));
    painter.drawText(QRect(20, 284, 280, 24), Qt::AlignLeft, QStringLiteral("SDA"));
    painter.end();
    return image.convertToFormat(QImage::Format_Indexed8);
}

QPixmap chipPicture(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal bodyHeight = height * 0.8;
    const qreal bodyWidth = bodyHeight * 0.6;
    drawChip(painter, QRectF((width - bodyWidth) / 2, (height - bodyHeight) / 2, bodyWidth, bodyHeight));
    return pixmap;
}
