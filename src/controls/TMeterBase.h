#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// Value model and colours of a progress meter: Total is never 0, Completed never above Total,
// Percent at most 100 and derived from Completed (or Completed from Percent when Percent is set).
// Every visible change repaints at once so the meter keeps up inside long operations.
class TMeterBase : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Total READ Total WRITE setTotal)
    Q_PROPERTY(int Completed READ Completed WRITE setCompleted)
    Q_PROPERTY(int Percent READ Percent WRITE setPercent)
    Q_PROPERTY(bool ShowPercent READ ShowPercent WRITE setShowPercent)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE setFontColor)

public:
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)

    explicit TMeterBase(QWidget *parent = nullptr);

    int Total() const { return total_; }
    void setTotal(int total);
    int Completed() const { return completed_; }
    void setCompleted(int completed);
    int Percent() const { return percent_; }
    void setPercent(int percent);
    bool ShowPercent() const { return showPercent_; }
    void setShowPercent(bool show);
    QString Caption() const { return caption_; }
    void setCaption(const QString &caption);
    QColor BackColor() const { return backColor_; }
    void setBackColor(const QColor &color);
    QColor ForeColor() const { return foreColor_; }
    void setForeColor(const QColor &color);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle style);
    // The colour of the text where the toolkit font's own colour is asked for.
    QColor FontColor() const { return fontColor_; }
    void setFontColor(const QColor &color);

    void UpdatePercent();
    void ApplyCompleted(int value);

private:
    template <typename T> void setAndRepaint(T &stored, const T &value);

    int total_ = 100;
    int completed_ = 50;
    int percent_ = 50;
    bool showPercent_ = true;
    QString caption_;
    QColor backColor_{255, 255, 255};
    QColor foreColor_{0, 0, 255};
    TBorderStyle borderStyle_ = bsNone;
    QColor fontColor_{0, 0, 0};
};
