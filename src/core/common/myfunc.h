#pragma once

#include <cstdint>
#include <string>

// One or two hexadecimal characters to a byte; an empty text is 0 and characters after the
// second are ignored. Throws ConversionError for a character that is not a digit.
uint8_t HexToByte(const std::string &text);
