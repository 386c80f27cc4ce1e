#include "SimText.h"

#include <cstdio>

std::string SimText::hex(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}
