#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

// What a stop report says the chip holds, made into bytes: the chip untouched, the new image in
// full, or each "0000 to 01FF may hold the new
// image", "FF (erased)", "erased and not yet written" or "what it held before" range filled from
// the target, FF or before. Ranges that leave a gap, overlap or say something else give an
// empty result, so a report that does not cover the chip fails the comparison.
inline QByteArray chipAfterStop(const QString &report, const QByteArray &target, const QByteArray &before)
{
    if (report.contains(QLatin1String("the chip was not touched")))
        return before;
    if (report.contains(QLatin1String("the chip holds the new image")))
        return target;
    static const QRegularExpression range(QStringLiteral(
        "([0-9A-F]{4,6}) to ([0-9A-F]{4,6}) (may hold the new image|may hold FF \\(erased\\)|FF \\(erased\\)|"
        "erased and not yet written|what it held before)"));
    QByteArray chip;
    for (const QRegularExpressionMatch &match : range.globalMatch(report)) {
        const int from = match.captured(1).toInt(nullptr, 16);
        const int to = match.captured(2).toInt(nullptr, 16) + 1;
        if (from != chip.size() || to <= from || to > target.size())
            return {};
        const QString holds = match.captured(3);
        if (holds == QLatin1String("may hold the new image"))
            chip += target.mid(from, to - from);
        else if (holds == QLatin1String("what it held before"))
            chip += before.mid(from, to - from);
        else
            chip += QByteArray(to - from, '\xFF');
    }
    return chip.size() == target.size() ? chip : QByteArray();
}

// The backup a report names: "what it held before is in '...'".
inline QString backupNamedIn(const QString &report)
{
    static const QRegularExpression named(QStringLiteral("what it held before is in '([^']+)'"));
    return named.match(report).captured(1);
}
