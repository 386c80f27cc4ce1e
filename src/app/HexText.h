#pragma once

#include <QString>

// Upper-case hexadecimal with leading zeros, as every number the window shows in hex.
QString hexText(unsigned value, int digits);
