/*
 * Holds the text, look and motion settings of a scrolling label and moves it with a timer. Setters
 * that change the look measure again and request a paint, while direction, speed and continuity
 * act on the timer. Each effective tick advances the step counter, and painting turns that counter
 * and the measured block fields into a position.
 */
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QPainter;
class QTimer;

// A block of text lines that travels across the control one step per timer tick, from just
// outside one edge to just outside the opposite one, or stands centred (sdStatic).
// The lettering font is the widget's own font; FontColor is its colour.
class TCustomScrollText : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(TTextStyle TextStyle READ TextStyle WRITE setTextStyle)
    Q_PROPERTY(int Steps READ Steps WRITE setSteps)
    Q_PROPERTY(int Speed READ Speed WRITE setSpeed)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(bool Continuous READ Continuous WRITE setContinuous)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE setFontColor)

public:
    enum TScrollDirection { sdStatic, sdRightToLeft, sdLeftToRight, sdTopToBottom, sdBottomToTop };
    Q_ENUM(TScrollDirection)
    enum TTextStyle { tsNormal, tsRaised, tsLowered, tsShaddow };
    Q_ENUM(TTextStyle)
    enum TAlignment { taCenter, taLeftJustify, taRightJustify };
    Q_ENUM(TAlignment)

    explicit TCustomScrollText(QWidget *parent = nullptr);

    QStringList Items() const { return items_; }
    void setItems(const QStringList &items);
    TScrollDirection ScrollDirection() const { return scrollDirection_; }
    void setScrollDirection(TScrollDirection direction);
    int Steps() const { return steps_; }
    // Values below 1 become 1, since the count is a divisor.
    void setSteps(int steps);
    int Speed() const { return speed_; }
    // Milliseconds per step, clamped to 1..1000, so a smaller value scrolls faster.
    void setSpeed(int speed);
    bool Continuous() const { return continuous_; }
    void setContinuous(bool continuous);
    TTextStyle TextStyle() const { return textStyle_; }
    void setTextStyle(TTextStyle style);
    int Depth() const { return depth_; }
    void setDepth(int depth);
    TAlignment Alignment() const { return alignment_; }
    void setAlignment(TAlignment alignment);
    QColor Color() const { return color_; }
    void setColor(const QColor &color);
    QColor FontColor() const { return fontColor_; }
    void setFontColor(const QColor &color);

    // Reaches Steps + 1 at the end of an undisturbed pass, then returns to 0.
    int CurrentStep() const { return FCurrentStep; }

signals:
    // OnBegin precedes the first step of a pass, OnStep follows the repaint of each tick, and
    // OnEnd follows the last OnStep with the timer already stopped.
    void OnBegin(QObject *Sender);
    void OnStep(QObject *Sender);
    void OnEnd(QObject *Sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

    void MeasureText();
    void LayoutChanged();
    void StartScroll(int step);
    void StopScroll();
    void ScrollTick();
    void DrawLine(QPainter &canvas, int X, int Y, const QString &S);

    // Child of the widget, which deletes it.
    QTimer *FScrollTimer;
    int FCurrentStep = 0;
    // Results of the latest MeasureText, in logical pixels.
    int FLineHeight = 0;
    int FBlockWidth = 0;
    int FBlockHeight = 0;
    int FCenterX = 0;
    int FCenterY = 0;

private:
    void drawCopy(QPainter &canvas, const QColor &color, int x, int y, const QString &text);

    QStringList items_;
    // Initial value only: the constructor switches to sdRightToLeft.
    TScrollDirection scrollDirection_ = sdStatic;
    // With both defaults a pass lasts 81 ticks of 100 ms, about 8.1 seconds.
    int steps_ = 80;
    int speed_ = 100;
    bool continuous_ = true;
    TTextStyle textStyle_ = tsNormal;
    // Pixel shift of the coloured copies; without effect for tsNormal.
    int depth_ = 1;
    TAlignment alignment_ = taCenter;
    QColor color_;
    QColor fontColor_ = Qt::black;
};
