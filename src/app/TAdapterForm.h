#pragma once

#include "AdapterSetting.h"

#include <QDialog>

#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The adapter dialog: automatic choice or one of the adapters the system shows, and the clock
// asked of it (empty: the adapter's own choice), stored with OK.
class TAdapterForm : public QDialog {
    Q_OBJECT
public:
    explicit TAdapterForm(QWidget *parent = nullptr);

    void FormActivate(QObject *Sender);
    void OKBtnClick(QObject *Sender);

    // The setting of the selected row; each row stands for one.
    AdapterSetting selectedSetting() const;
    // Selects the first row for that setting; false when no row has it.
    bool selectSetting(const AdapterSetting &setting);

    QGroupBox *AdapterG;
    QListWidget *AdapterList;
    QLabel *ClockLabel;
    QLineEdit *ClockEdit;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addRow(const AdapterSetting &setting, const QString &text);

    std::vector<AdapterSetting> settings_; // one per row of AdapterList
};

extern TAdapterForm *AdapterForm;
