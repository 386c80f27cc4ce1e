#pragma once

#include <QLineEdit>

// One-line field that takes only hexadecimal digits from the keyboard or an input method (case
// kept as typed).
// Text set by the program or pasted is not filtered.
class Thexedit : public QLineEdit
{
    Q_OBJECT

public:
    explicit Thexedit(QWidget *parent = nullptr);

    static bool isHexCharacter(QChar c);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    static bool acceptsText(const QString &typed);
};
