/*
 * Declares the meter's properties, which Qt's meta-object system can reach by name, and the
 * private steps that draw it. Progress, caption and colours come from TMeterBase; only the look is
 * stored here. No field caches anything drawn, so each paint starts afresh from the current
 * values.
 */
#pragma once

#include "TMeterBase.h"

#include <QImage>
#include <QPixmap>

// A progress meter drawn as a bar in a bevelled box with the percentage or caption centred
// over it, the text in the colour of the other part so it stays readable across the bar's edge.
class TNeatoMeter : public TMeterBase
{
    Q_OBJECT
    Q_PROPERTY(int BevelDepth READ BevelDepth WRITE setBevelDepth)
    Q_PROPERTY(TBevelType BevelType READ BevelType WRITE setBevelType)
    Q_PROPERTY(QPixmap Bitmap READ Bitmap WRITE setBitmap)
    Q_PROPERTY(TBitmapDrawStyle BitmapDrawStyle READ BitmapDrawStyle WRITE setBitmapDrawStyle)
    Q_PROPERTY(TMeterDirection Direction READ Direction WRITE setDirection)
    Q_PROPERTY(TMeterStyle Style READ Style WRITE setStyle)
    Q_PROPERTY(bool UseFontColor READ UseFontColor WRITE setUseFontColor)

public:
    // btInset puts the dark colour on the top and left edges and the light one on the other two;
    // btRaised swaps them.
    enum TBevelType { btNone, btInset, btRaised };
    Q_ENUM(TBevelType)
    enum TBitmapDrawStyle { dsStretch, dsTile, dsTileInvert };
    Q_ENUM(TBitmapDrawStyle)
    enum TMeterDirection { mdLeftToRight, mdRightToLeft, mdTopToBottom, mdBottomToTop };
    Q_ENUM(TMeterDirection)
    enum TMeterStyle { msStandard };
    Q_ENUM(TMeterStyle)

    static constexpr int MaxBevelDepth = 10;

    explicit TNeatoMeter(QWidget *parent = nullptr);

    int BevelDepth() const { return bevelDepth_; }
    // Kept within 0..MaxBevelDepth.
    void setBevelDepth(int depth);
    TBevelType BevelType() const { return bevelType_; }
    void setBevelType(TBevelType type);
    QPixmap Bitmap() const { return bitmap_; }
    void setBitmap(const QPixmap &bitmap);
    TBitmapDrawStyle BitmapDrawStyle() const { return bitmapDrawStyle_; }
    void setBitmapDrawStyle(TBitmapDrawStyle style);
    TMeterDirection Direction() const { return direction_; }
    void setDirection(TMeterDirection direction);
    TMeterStyle Style() const { return style_; }
    void setStyle(TMeterStyle style);
    bool UseFontColor() const { return useFontColor_; }
    void setUseFontColor(bool use);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Its body can stay in the source file because it is private and its callers are there too.
    template <typename T> void setAndRepaint(T &stored, const T &value);
    QImage composeImage() const;
    // Shrinks r past the frame it draws, as DrawBevel does for its rings, so the next step starts
    // inside.
    void DrawBorder(QPainter &canvas, QRect &r) const;
    void DrawBevel(QPainter &canvas, QRect &r) const;
    void DrawMeter(QPainter &canvas, const QRect &r) const;
    void drawPlainParts(QPainter &canvas, const QRect &a, const QRect &b) const;
    void drawPictureParts(QPainter &canvas, const QRect &inner, const QRect &a,
                          const QRect &b) const;
    // Draws nothing outside clip and restores the painter's state afterwards.
    void drawText(QPainter &canvas, const QRect &clip, const QColor &colour) const;

    int bevelDepth_ = 1;
    TBevelType bevelType_ = btInset;
    // While this is null the bar is drawn in plain colours and bitmapDrawStyle_ has no effect.
    QPixmap bitmap_;
    TBitmapDrawStyle bitmapDrawStyle_ = dsStretch;
    TMeterDirection direction_ = mdLeftToRight;
    TMeterStyle style_ = msStandard;
    // Matters for plain bars only; over a picture the text takes FontColor() regardless.
    bool useFontColor_ = false;
};
