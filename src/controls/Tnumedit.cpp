#include "Tnumedit.h"

#include "TypedCharacter.h"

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

void Tnumedit::keyPressEvent(QKeyEvent *event)
{
    QString seen = text();
    for (QChar c : TypedCharacter::of(event)) {
        if (!acceptsCharacter(c, seen)) {
            event->accept();
            return;
        }
        seen += c;
    }
    QLineEdit::keyPressEvent(event);
}
