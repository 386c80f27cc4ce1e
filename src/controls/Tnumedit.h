#pragma once

#include <QLineEdit>

// One-line field for a decimal number: digits, one "-" anywhere and one ".", from the keyboard
// or an input method.
// Text set by the program or pasted is not filtered.
class Tnumedit : public QLineEdit
{
    Q_OBJECT

public:
    explicit Tnumedit(QWidget *parent = nullptr);

    // Whether c may be typed into a field that holds currentText; the sign and the point are
    // judged against the whole text, whatever the caret or selection.
    static bool acceptsCharacter(QChar c, const QString &currentText);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool acceptsText(const QString &typed) const;
};
