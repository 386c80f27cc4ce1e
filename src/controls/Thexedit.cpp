/*
 * Checks typed text before QLineEdit acts on it. Key presses and input method commits share one
 * test of the whole string, so a single wrong character refuses all of it.
 */
#include "Thexedit.h"

#include "TypedCharacter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

Thexedit::Thexedit(QWidget *parent)
    : QLineEdit(parent)
{
}

bool Thexedit::isHexCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

bool Thexedit::acceptsText(const QString &typed)
{
    // An empty string passes, which lets backspace, arrows and shortcuts through.
    return std::all_of(typed.cbegin(), typed.cend(), isHexCharacter);
}

void Thexedit::keyPressEvent(QKeyEvent *event)
{
    if (!acceptsText(TypedCharacter::of(event))) {
        // Accepted so that the refused key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void Thexedit::inputMethodEvent(QInputMethodEvent *event)
{
    if (acceptsText(event->commitString())) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Refused: what is being composed still shows, nothing is inserted or replaced.
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&kept);
}
