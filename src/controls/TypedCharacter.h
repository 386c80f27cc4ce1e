#pragma once

#include <QString>

class QKeyEvent;

// The entry fields filter what the user types, not what the program sets or what is pasted.
namespace TypedCharacter {

// The text a key press would insert, or an empty string for keys that edit, navigate or
// trigger shortcuts (backspace, Enter, Delete, arrows, Ctrl+V ...).
QString of(const QKeyEvent *event);

} // namespace TypedCharacter
