/*
 * Checks typed text against what the field already holds before QLineEdit acts on it. Key presses
 * and input method commits share the test, and one wrong character refuses the whole input.
 */
#include "Tnumedit.h"

#include "TypedCharacter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

Tnumedit::Tnumedit(QWidget *parent)
    : QLineEdit(parent)
{
}

bool Tnumedit::acceptsCharacter(QChar c, const QString &currentText)
{
    if (c == u'.' || c == u'-')
        return !currentText.contains(c);
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9';
}

bool Tnumedit::acceptsText(const QString &typed) const
{
    QString seen = text();
    for (QChar c : typed) {
        if (!acceptsCharacter(c, seen))
            return false;
        // Characters accepted so far count too: in an empty field a commit of "1.2.3" fails at its
        // second point.
        seen += c;
    }
    return true;
}

void Tnumedit::keyPressEvent(QKeyEvent *event)
{
    if (!acceptsText(TypedCharacter::of(event))) {
        // Accepted so that the refused key does not travel on to the parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void Tnumedit::inputMethodEvent(QInputMethodEvent *event)
{
    if (acceptsText(event->commitString())) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // Refused: what is being composed still shows, nothing is inserted or replaced.
    QInputMethodEvent kept(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&kept);
}
