#include "HexText.h"

#include <algorithm>

QString hexText(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

int addressDigits(uint64_t largest)
{
    int digits = 1;
    while (largest >>= 4)
        ++digits;
    return std::max(digits, 4);
}
