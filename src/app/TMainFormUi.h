#pragma once

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableWidget;
class QTimer;
class QWidget;
class TALed;
class THexGrid;
class TNeatoMeter;
class TScrollText;
class Thexedit;
class Tnumedit;
class UpDownControl;

// The main window's controls and menu, built at their fixed places; TMainForm inherits them
// so every control is a direct member under its own name.
class TMainFormUi {
public:
    // The client area of a 640 x 481 window with a common frame, caption and menu line.
    static constexpr int kClientHeight = 435;

    // Directly on the window, bottom to top.
    QTableWidget *StringGrid2;
    QGroupBox *GroupBox1;
    THexGrid *HexGrid1;
    THexGrid *HexGrid2;
    THexGrid *HexGrid3;
    QGroupBox *GroupBox2;
    QFrame *Panel2;
    QFrame *Panel3;

    // Edit group.
    QLabel *Label1;
    QLabel *Label4;
    TALed *ALed1;
    QLabel *Label5;
    QLabel *Label6;
    QLabel *Label7;
    QLabel *Label8;
    TALed *ALed2;
    Tnumedit *numedit3;
    Thexedit *hexedit1;
    QLineEdit *Edit1;
    UpDownControl *UpDown1;
    QPushButton *ConfirmBtn;

    // R/W group.
    TNeatoMeter *Meter1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label9;
    TALed *ALed3;
    QLabel *Label10;
    Thexedit *hexedit2;
    Thexedit *hexedit3;
    QLabel *Panel1;
    QPushButton *ReadBtn;
    QPushButton *BitBtn2;
    QPushButton *BitBtn4;
    QPushButton *BitBtn6;
    Thexedit *hexedit4;
    QPushButton *Writebtn;

    // Enabled while a device operation runs; on the status line.
    QPushButton *StopButton;

    // Start panels.
    QLabel *Image1;
    TScrollText *ScrollText1;

    QTimer *Timer1;

    QMenuBar *MainMenu1;
    QMenu *ApriFile1;
    QAction *File21;
    QAction *N5;
    QAction *Save1;
    QAction *N8;
    QAction *Exit2;
    QMenu *Device1;
    QAction *N24c021;
    QAction *N1;
    QAction *N24c041;
    QAction *N2;
    QAction *N24c081;
    QAction *N3;
    QAction *N24c161;
    QAction *N4;
    // The 24C sizes beyond the classic four, one entry per catalogue entry.
    QMenu *OtherSizes1;
    QMenu *DeviceSda1;
    // SPI memories, a submenu per family; not one of the designed menus.
    QMenu *DeviceSpi1;
    QMenu *DeviceMicrowire1;
    // In the Microwire menu: the part's supply, 3.3 or 5 V as a CH341A board's jumper sets it.
    QMenu *MicrowireSupply1;
    QAction *Supply33;
    QAction *Supply5;
    QAction *SDA35261;
    QAction *N6;
    QAction *SDA35461;
    QAction *N7;
    QAction *SDA35861;
    QAction *Setup1;
    QAction *Adapter1;
    QAction *Check1; // whether the connection to the chip holds, without writing
    QAction *About1;
    QMenu *Help1;
    QAction *Device24C1;
    QAction *DeviceSDA2;
    QAction *Setup2;
    QAction *RW1;
    QAction *Edit2;

protected:
    void setupUi(QMainWindow *form);

    QLabel *adapterStatus_;

private:
    void setupWindowControls(QWidget *client);
    void setupEditGroup();
    void setupRwGroup();
    void setupStartPanels(QWidget *client);
    void setupMenu(QMainWindow *form);
};
