#include "TypedCharacter.h"

#include <QKeyEvent>

#include <algorithm>

namespace TypedCharacter {

QString of(const QKeyEvent *event)
{
    // A line edit inserts nothing for Ctrl or Ctrl+Shift alone: those are its shortcuts. Every
    // other combination inserts its text: AltGr (Ctrl+Alt) on many layouts, Super, Ctrl+Super.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return {};
    // Control characters are the editing keys (backspace, Enter, Tab, Delete); anything else a
    // line edit would insert counts as typed, emoji and invisible characters included.
    const QString text = event->text();
    const bool editing = std::all_of(text.cbegin(), text.cend(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    return editing ? QString() : text;
}

} // namespace TypedCharacter
