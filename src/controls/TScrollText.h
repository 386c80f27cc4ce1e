#pragma once

#include "TCustomScrollText.h"

// The scrolling text placed on windows: the full property set of TCustomScrollText.
class TScrollText : public TCustomScrollText
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(TCustomScrollText::TScrollDirection ScrollDirection READ ScrollDirection
                       WRITE setScrollDirection)
    Q_PROPERTY(int Depth READ Depth WRITE setDepth)
    Q_PROPERTY(TCustomScrollText::TAlignment Alignment READ Alignment WRITE setAlignment)

public:
    explicit TScrollText(QWidget *parent = nullptr);
};
