#include "UpDownControl.h"

#include <QKeyEvent>
#include <QToolButton>

#include <algorithm>

UpDownControl::UpDownControl(QWidget *parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton *button : {up_, down_}) {
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    setFocusPolicy(Qt::TabFocus);
    connect(up_, &QToolButton::clicked, this, [this] { step(btNext); });
    connect(down_, &QToolButton::clicked, this, [this] { step(btPrev); });
}

void UpDownControl::setPosition(int position)
{
    position_ = std::clamp(position, min_, std::max(min_, max_));
}

void UpDownControl::setMin(int min)
{
    min_ = min;
    setPosition(position_);
}

void UpDownControl::setMax(int max)
{
    max_ = max;
    setPosition(position_);
}

void UpDownControl::resizeEvent(QResizeEvent *)
{
    const int upperHeight = height() / 2;
    up_->setGeometry(0, 0, width(), upperHeight);
    down_->setGeometry(0, upperHeight, width(), height() - upperHeight);
}

void UpDownControl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up)
        step(btNext);
    else if (event->key() == Qt::Key_Down)
        step(btPrev);
    else
        QWidget::keyPressEvent(event);
}

void UpDownControl::step(Button button)
{
    const int old = position_;
    setPosition(button == btNext ? position_ + increment_ : position_ - increment_);
    if (position_ != old)
        emit Click(this, button);
}
