/*
 * Keeps count, total and percentage of a meter in step. Setting Completed or Total runs through
 * ApplyCompleted, which caps the count and derives the percentage; setting Percent derives the
 * count instead. The other setters store a value that differs and ask for a paint.
 */
#include "TMeterBase.h"

namespace {

// Products are taken in 64 bits so a large Completed or Total cannot overflow.
int scaled(int value, int numerator, int denominator)
{
    return static_cast<int>(static_cast<qint64>(value) * numerator / denominator);
}

} // namespace

TMeterBase::TMeterBase(QWidget *parent) : QWidget(parent)
{
}

template <typename T> void TMeterBase::setAndRepaint(T &stored, const T &value)
{
    if (value == stored)
        return;
    stored = value;
    repaint();
}

void TMeterBase::UpdatePercent()
{
    const int previous = percent_;
    percent_ = scaled(completed_, 100, total_);
    // With Total 1000, going from 501 to 505 stays at 50 percent and does not repaint.
    if (percent_ != previous)
        repaint();
}

void TMeterBase::ApplyCompleted(int value)
{
    completed_ = value < total_ ? value : total_;
    UpdatePercent();
}

void TMeterBase::setCompleted(int completed)
{
    if (completed == completed_)
        return;
    ApplyCompleted(completed);
}

void TMeterBase::setPercent(int percent)
{
    if (percent == percent_)
        return;
    percent_ = percent > 100 ? 100 : percent;
    // Percent 33 of Total 10 gives 3, and percent_ stays 33 instead of being derived back as 30.
    completed_ = scaled(percent_, total_, 100);
    repaint();
}

void TMeterBase::setTotal(int total)
{
    if (total == total_)
        return;
    total_ = total == 0 ? 1 : total;
    // Caps the count again: lowering Total from 100 to 40 with Completed 50 gives 40 and 100
    // percent.
    ApplyCompleted(completed_);
}

void TMeterBase::setShowPercent(bool show)
{
    setAndRepaint(showPercent_, show);
}

void TMeterBase::setCaption(const QString &caption)
{
    setAndRepaint(caption_, caption);
}

void TMeterBase::setBackColor(const QColor &color)
{
    setAndRepaint(backColor_, color);
}

void TMeterBase::setForeColor(const QColor &color)
{
    setAndRepaint(foreColor_, color);
}

void TMeterBase::setBorderStyle(TBorderStyle style)
{
    setAndRepaint(borderStyle_, style);
}

// Like a change of font, a new font colour waits for the next paint.
void TMeterBase::setFontColor(const QColor &color)
{
    if (color == fontColor_)
        return;
    fontColor_ = color;
    update();
}
