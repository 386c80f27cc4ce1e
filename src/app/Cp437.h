#pragma once

#include <QChar>

#include <cstdint>

// The PC's OEM character set: the glyph a byte shows on a text screen, control codes
// included (01 is a smiling face). Byte 0 shows as a blank.
class Cp437 {
public:
    static QChar glyph(uint8_t byte);
};
