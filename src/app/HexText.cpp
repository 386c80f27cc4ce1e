#include "HexText.h"

#include "ChipAddress.h"

QString hexText(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

int addressDigits(uint64_t largest)
{
    return ChipAddress::digits(largest + 1);
}
