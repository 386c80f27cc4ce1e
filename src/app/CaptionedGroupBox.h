#pragma once

#include <QGroupBox>

// A group box drawn with an etched frame whose top line runs through the middle of the
// caption, so controls placed a little below the caption lie inside the frame.
class CaptionedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    CaptionedGroupBox(const QString &caption, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
