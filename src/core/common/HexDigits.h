#pragma once

#include <string>

// Upper-case hexadecimal with leading zeros, the way every address and byte is shown.
std::string hexDigits(unsigned value, int digits);
