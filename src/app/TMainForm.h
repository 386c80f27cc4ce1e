#pragma once

#include "TMainFormUi.h"

#include "ConfigFile.h"

#include <QMainWindow>

#include <memory>

class SimulatedSocket;

// The main window: menus, the page view with the Edit group, and the R/W group.
class TMainForm : public QMainWindow, public TMainFormUi {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    void FormCreate(QObject *Sender);
    void ClearView();
    void ClearHexCells();
    void ClearCharCells();

    void Setup1Click(QObject *Sender);
    void About1Click(QObject *Sender);
    void Exit2Click(QObject *Sender);

    void ScrollText1End(QObject *Sender);
    void Device24C1Click(QObject *Sender);
    void DeviceSDA2Click(QObject *Sender);
    void Setup2Click(QObject *Sender);
    void RW1Click(QObject *Sender);
    void Edit2Click(QObject *Sender);

    void LoadConfig();
    void SaveConfig();

    bool ImageLoaded = false;

private:
    void connectEvents();
    void showHelp(const QString &caption, const QString &text);
    // Installs the adapter for the configured base in PortIO and says which one in the
    // status line; a real port that cannot be opened leaves no adapter and says why.
    void chooseAdapter(AdapterKind kind, const std::string &unknownKind);

    // The built-in adapter's socket; it outlives adapter changes so its chip stays in.
    std::unique_ptr<SimulatedSocket> simulatedSocket_;
};

extern TMainForm *MainForm;
