#pragma once

#include <QWidget>

class QToolButton;

// A free-standing up-down control: two stacked arrow buttons around a position.
// Clicking an arrow moves the position by the increment within [minimum, maximum] without
// wrapping, and raises Click only when the position really changed. Setting the position
// from the program raises nothing.
class UpDownControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Position READ Position WRITE setPosition)
    Q_PROPERTY(int Min READ Min WRITE setMin)
    Q_PROPERTY(int Max READ Max WRITE setMax)
    Q_PROPERTY(int Increment READ Increment WRITE setIncrement)
public:
    enum Button { btNext, btPrev };
    Q_ENUM(Button)

    explicit UpDownControl(QWidget *parent = nullptr);

    int Position() const { return position_; }
    void setPosition(int position);
    int Min() const { return min_; }
    void setMin(int min);
    int Max() const { return max_; }
    void setMax(int max);
    int Increment() const { return increment_; }
    void setIncrement(int increment) { increment_ = increment; }

    QToolButton *upButton() const { return up_; }
    QToolButton *downButton() const { return down_; }

signals:
    void Click(QObject *Sender, UpDownControl::Button button);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void step(Button button);

    QToolButton *up_;
    QToolButton *down_;
    int position_ = 0;
    int min_ = 0;
    int max_ = 100;
    int increment_ = 1;
};
