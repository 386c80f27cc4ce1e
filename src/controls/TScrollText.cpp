/*
 * Passes the parent widget on; the scrolling itself comes from TCustomScrollText.
 */
#include "TScrollText.h"

TScrollText::TScrollText(QWidget *parent)
    : TCustomScrollText(parent)
{
}
