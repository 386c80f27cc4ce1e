#pragma once

#include <QFont>

// The window fonts, mapped onto what a Linux desktop has, at fixed pixel heights.
QFont sansFont(int pixelHeight, bool bold = false); // for "MS Sans Serif"
QFont arialFont(int pixelHeight, bool bold = false); // for "Arial"
QFont fixedFont(int pixelHeight);                    // for "Terminal"
