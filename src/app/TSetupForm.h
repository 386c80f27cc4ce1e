#pragma once

#include <QDialog>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QPushButton;

// The port configuration dialog: one of three port bases, stored with OK.
class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(QWidget *parent = nullptr);

    void FormActivate(QObject *Sender);
    void OKBtnClick(QObject *Sender);

    // The radio group's selected entry, 0 to 2; one is always selected.
    int selectedEntry() const;
    void selectEntry(int index);

    QFrame *Bevel1;
    QGroupBox *PortG;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QButtonGroup *entries_;
};

extern TSetupForm *SetupForm;
