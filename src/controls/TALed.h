/*
 * Shows one of two prepared images and swaps them on a timer. A change of style or colour rebuilds
 * the image pair, while Value and Blink together decide whether the timer exists. Painting just
 * draws the image that the shared index selects. The timer pointer doubles as the blinking flag,
 * so it has to be null whenever the blink is off.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QTimer;

// A light-emitting diode drawn from one of six built-in images whose key-green body is
// recoloured for the lit and the unlit state; it blinks while lit if Blink is set.
class TALed : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor TrueColor READ TrueColor WRITE setTrueColor)
    Q_PROPERTY(QColor FalseColor READ FalseColor WRITE setFalseColor)
    Q_PROPERTY(bool Blink READ Blink WRITE setBlink)
    Q_PROPERTY(bool Value READ Value WRITE setValue)
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
    Q_PROPERTY(TLEDStyle LEDStyle READ LEDStyle WRITE setLEDStyle)

public:
    // The values index the table of resource names in TALed.cpp, so both must keep the same order.
    enum TLEDStyle { LEDSmall, LEDLarge, LEDSqSmall, LEDSqLarge, LEDVertical, LEDHorizontal };
    Q_ENUM(TLEDStyle)

    explicit TALed(QWidget *parent = nullptr);
    ~TALed() override;

    QColor TrueColor() const { return trueColor_; }
    void setTrueColor(const QColor &color);
    QColor FalseColor() const { return falseColor_; }
    void setFalseColor(const QColor &color);
    bool Blink() const { return blink_; }
    void setBlink(bool blink);
    bool Value() const { return value_; }
    void setValue(bool value);
    int Interval() const { return interval_; }
    void setInterval(int interval);
    TLEDStyle LEDStyle() const { return ledStyle_; }
    void setLEDStyle(TLEDStyle style);

    // 0 while the lit image shows, 1 while the unlit one does.
    int shownImage() const { return FShownImage; }
    bool isBlinking() const { return FBlinkTimer != nullptr; }
    // Null while not blinking. The timer is destroyed when the blink stops, so callers must not
    // keep the pointer.
    const QTimer *blinkTimer() const { return FBlinkTimer; }
    QSize sizeHint() const override;

signals:
    void OnTimer(QObject *Sender);
    void OnMouseEnter(QObject *Sender);
    void OnMouseLeave(QObject *Sender);
    void OnClick(QObject *Sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void BuildImages();
    void FreeImages();
    void ShowLit();
    void ShowUnlit();
    void StartBlink();
    void runBlinkTimer();
    void StopBlink();
    void BlinkTick();
    void setColor(QColor &stored, const QColor &color);

    QColor trueColor_{0, 255, 0};
    QColor falseColor_{192, 192, 192};
    // On by default, yet no timer is created until value_ is true as well.
    bool blink_ = true;
    bool value_ = false;
    // Milliseconds between swaps; at zero or below the timer exists but does not run, and
    // isBlinking still returns true.
    int interval_ = 1000;
    TLEDStyle ledStyle_ = LEDSmall;
    bool pressed_ = false;
    // Set while OnTimer handlers run, which tells StopBlink to defer the deletion.
    bool inBlinkTick_ = false;

    QImage FImages[2];
    int FShownImage = 1;
    QTimer *FBlinkTimer = nullptr;
};
