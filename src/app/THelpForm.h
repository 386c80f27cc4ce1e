#pragma once

#include <QWidget>

class QPlainTextEdit;

// Created at start-up with the other windows; no command shows it.
class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1;
};

extern THelpForm *HelpForm;
