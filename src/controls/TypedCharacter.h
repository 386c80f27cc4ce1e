#pragma once

#include <QString>

class QKeyEvent;

// The entry fields filter what the user types, not what the program sets or what is pasted.
// Typed text arrives as key presses and, from dead keys, compose sequences and input methods,
// as input method commits (QInputMethodEvent::commitString); the fields filter both.
namespace TypedCharacter {

// The text a key press would insert, or an empty string for keys that edit, navigate or
// trigger shortcuts (backspace, Enter, Delete, arrows, Ctrl+V ...).
QString of(const QKeyEvent *event);

} // namespace TypedCharacter
