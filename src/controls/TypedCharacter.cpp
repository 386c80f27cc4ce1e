#include "TypedCharacter.h"

#include <QKeyEvent>

#include <algorithm>

namespace TypedCharacter {

QString of(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    const bool printable = !text.isEmpty()
            && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isPrint(); });
    return printable ? text : QString();
}

} // namespace TypedCharacter
