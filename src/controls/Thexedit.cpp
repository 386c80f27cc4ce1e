#include "Thexedit.h"

#include "TypedCharacter.h"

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

void Thexedit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = TypedCharacter::of(event);
    if (!std::all_of(typed.cbegin(), typed.cend(), isHexCharacter)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
