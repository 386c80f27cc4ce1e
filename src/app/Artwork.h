#pragma once

#include <QImage>
#include <QPixmap>

// Pictures drawn at run time, so the program carries no image files of foreign origin.
QPixmap programIcon(int size);   // an eight-pin chip on a blue tile
QImage splashPicture();          // 512 x 384, 256 colours
QPixmap chipPicture(int width, int height); // a chip on a transparent ground, for the start panel
