#include "THelpForm.h"

#include "Fonts.h"

#include <QPlainTextEdit>

THelpForm *HelpForm = nullptr;

THelpForm::THelpForm(QWidget *parent) : QWidget(parent, Qt::Window), Memo1(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("HelpForm"));
    setGeometry(200, 108, 435, 300);
    setFont(sansFont(11));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(40, 88, 169, 177);
    Memo1->setPlainText(QStringLiteral("Memo1"));
}
