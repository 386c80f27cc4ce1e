#include "HexDigits.h"

#include <cstdio>

std::string hexDigits(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}
