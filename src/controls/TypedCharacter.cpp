#include "TypedCharacter.h"

#include <QKeyEvent>

#include <algorithm>

namespace TypedCharacter {

QString of(const QKeyEvent *event)
{
    // Ctrl combinations are shortcuts (Ctrl+V, Ctrl+Z ...); with Alt too it is AltGr on many
    // layouts, which types characters like any other key.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier))
        return {};
    // Control characters are the editing keys (backspace, Enter, Tab, Delete); anything else a
    // line edit would insert counts as typed, emoji and invisible characters included.
    const QString text = event->text();
    const bool editing = std::all_of(text.cbegin(), text.cend(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    return editing ? QString() : text;
}

} // namespace TypedCharacter
