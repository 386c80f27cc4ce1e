#pragma once

#include <QString>

#include <cstdint>

// Upper-case hexadecimal with leading zeros, as every number the window shows in hex.
QString hexText(unsigned value, int digits);

// How many digits a field needs to show addresses up to largest: four, as the classic sizes
// always had, or more for the larger chips and images.
int addressDigits(uint64_t largest);
