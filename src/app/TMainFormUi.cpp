#include "TMainFormUi.h"

#include "Artwork.h"
#include "CaptionedGroupBox.h"
#include "Credits.h"
#include "Fonts.h"
#include "UpDownControl.h"

#include "DeviceCatalogue.h"

#include "TALed.h"
#include "THexGrid.h"
#include "TNeatoMeter.h"
#include "TScrollText.h"
#include "Thexedit.h"
#include "Tnumedit.h"

#include <QActionGroup>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <initializer_list>
#include <utility>

namespace {

const QColor black(0, 0, 0);
const QColor red(255, 0, 0);
const QColor lime(0, 255, 0);
const QColor blue(0, 0, 255);
const QColor white(255, 255, 255);
const QColor maroon(128, 0, 0);

template <typename W> W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

void setColors(QWidget *widget, std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colors)
{
    QPalette palette = widget->palette();
    for (const auto &[role, color] : colors)
        palette.setColor(role, color);
    widget->setPalette(palette);
}

void setBackground(QWidget *widget, const QColor &color)
{
    setColors(widget, {{QPalette::Window, color}});
    widget->setAutoFillBackground(true);
}

// Labels size themselves to their text, as the form's labels do; the given size is the least.
QLabel *addLabel(QWidget *parent, const char *name, int left, int top, int width, int height,
                 const QString &text)
{
    auto *label = place(new QLabel(text, parent), name, left, top, width, height);
    label->resize(label->sizeHint().expandedTo(QSize(width, height)));
    return label;
}

TALed *addLed(QWidget *parent, const char *name, int left, int top, const QColor &falseColor,
              int interval)
{
    auto *led = place(new TALed(parent), name, left, top, 15, 15);
    led->setFalseColor(falseColor);
    led->setInterval(interval);
    led->setValue(false);
    return led;
}

// The address and data fields of the R/W group: white on blue.
Thexedit *addDisplayField(QWidget *parent, const char *name, int left, int top, int width)
{
    auto *field = place(new Thexedit(parent), name, left, top, width, 21);
    setColors(field, {{QPalette::Base, blue}, {QPalette::Text, white}});
    return field;
}

// Labels and fields of a group take its font colour, as controls without a colour of their own do.
QGroupBox *addGroupBox(QWidget *parent, const char *name, int left, int top, int width, int height,
                       const QString &caption, const QColor &fontColor)
{
    auto *group = place(new CaptionedGroupBox(caption, parent), name, left, top, width, height);
    setColors(group, {{QPalette::WindowText, fontColor}, {QPalette::Text, fontColor}});
    return group;
}

QPushButton *addButton(QWidget *parent, const char *name, int left, int top, int width,
                       const QString &caption)
{
    return place(new QPushButton(caption, parent), name, left, top, width, 25);
}

// A grid without headers or scroll bars whose cells, lines included, keep the given pitch.
// Every cell gets its item now, so texts set later keep the alignment.
void shapeGrid(QTableWidget *grid, int columns, int rows, int columnPitch, int rowPitch,
               bool lines, bool editable, bool rangeSelection)
{
    grid->setColumnCount(columns);
    grid->setRowCount(rows);
    for (QHeaderView *header : {grid->horizontalHeader(), grid->verticalHeader()}) {
        header->hide();
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    grid->horizontalHeader()->setDefaultSectionSize(columnPitch);
    grid->verticalHeader()->setDefaultSectionSize(rowPitch);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setShowGrid(lines);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideNone);
    grid->setSelectionMode(rangeSelection ? QAbstractItemView::ContiguousSelection
                                          : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                         QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            auto *cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            grid->setItem(row, column, cell);
        }
}

QAction *addItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QAction *addSeparator(QMenu *menu, const char *name)
{
    QAction *separator = menu->addSeparator();
    separator->setObjectName(QString::fromLatin1(name));
    return separator;
}

// A 25xx part with its other names, as they are printed on chips: "25LC640A / 25AA640A".
QString spiCaption(const DeviceEntry &entry)
{
    QString caption = QString::fromStdString(entry.name);
    if (entry.spiEeprom) {
        for (const std::string &alias : entry.spiEeprom->aliases)
            caption += QStringLiteral(" / ") + QString::fromStdString(alias);
    }
    return caption;
}

QMenu *addMenu(QMenuBar *bar, const char *name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

void TMainFormUi::setupUi(QMainWindow *form)
{
    form->setObjectName(QStringLiteral("MainForm"));
    form->setWindowTitle(QStringLiteral("  Kavlet programmer by ") + QString::fromLatin1(authorLine) +
                         QStringLiteral(" 1998"));
    form->setWindowIcon(programIcon(32));

    auto *client = new QWidget(form);
    client->setObjectName(QStringLiteral("Client"));
    client->setFont(sansFont(11));
    form->setCentralWidget(client);

    setupWindowControls(client);
    setupStartPanels(client);

    Timer1 = new QTimer(form);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5% early
    Timer1->setInterval(3000);

    setupMenu(form);

    adapterStatus_ = new QLabel(form);
    adapterStatus_->setObjectName(QStringLiteral("AdapterStatus"));
    adapterStatus_->setWordWrap(true);
    form->statusBar()->addWidget(adapterStatus_, 1);

    // Not one of the designed controls: at the end of the status line, where its report shows.
    StopButton = new QPushButton(QStringLiteral("Stop (Esc)"), form);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setShortcut(Qt::Key_Escape);
    StopButton->setToolTip(QStringLiteral("Stops the running operation between two transfers and says what the "
                                          "chip holds"));
    StopButton->setEnabled(false);
    form->statusBar()->addPermanentWidget(StopButton);

    // The client area plus the menu and status lines.
    form->resize(632, kClientHeight + form->menuBar()->sizeHint().height() + form->statusBar()->sizeHint().height());
}

// Creation order is the stacking order and the tab order of the form.
void TMainFormUi::setupWindowControls(QWidget *client)
{
    StringGrid2 = place(new QTableWidget(client), "StringGrid2", 376, 8, 233, 233);
    shapeGrid(StringGrid2, 16, 16, 14, 14, true, false, true);
    StringGrid2->setFont(fixedFont(12));
    setColors(StringGrid2, {{QPalette::Base, StringGrid2->palette().color(QPalette::ToolTipBase)},
                            {QPalette::Text, black}});

    GroupBox1 = addGroupBox(client, "GroupBox1", 24, 320, 321, 113, QStringLiteral("Edit"), maroon);
    setupEditGroup();

    HexGrid1 = place(new THexGrid(client), "HexGrid1", 64, 32, 276, 281);
    shapeGrid(HexGrid1, 16, 16, 17, 17, true, true, true);
    setColors(HexGrid1, {{QPalette::Base, HexGrid1->palette().color(QPalette::ToolTipBase)},
                         {QPalette::Text, black}});

    HexGrid2 = place(new THexGrid(client), "HexGrid2", 24, 32, 37, 281);
    shapeGrid(HexGrid2, 1, 16, 33, 17, false, true, false);
    setColors(HexGrid2, {{QPalette::Base, black}, {QPalette::Text, red}});

    HexGrid3 = place(new THexGrid(client), "HexGrid3", 64, 8, 276, 19);
    shapeGrid(HexGrid3, 16, 1, 17, 17, false, false, true);
    setColors(HexGrid3, {{QPalette::Base, black}, {QPalette::Text, red}});

    GroupBox2 = addGroupBox(client, "GroupBox2", 376, 240, 233, 193, QStringLiteral("R/W "), blue);
    GroupBox2->setEnabled(false);
    setupRwGroup();
}

void TMainFormUi::setupEditGroup()
{
    QWidget *group = GroupBox1;
    Label1 = addLabel(group, "Label1", 16, 16, 47, 13, QStringLiteral("Next view"));
    Label4 = addLabel(group, "Label4", 112, 32, 28, 13, QStringLiteral("Offset"));
    ALed1 = addLed(group, "ALed1", 72, 80, QColor(128, 0, 64), 200);
    ALed1->setTrueColor(red);
    Label5 = addLabel(group, "Label5", 16, 80, 44, 13, QStringLiteral("End view"));
    Label6 = addLabel(group, "Label6", 160, 16, 23, 13, QStringLiteral("Dec."));
    Label7 = addLabel(group, "Label7", 232, 16, 19, 13, QStringLiteral("Hex"));
    Label8 = addLabel(group, "Label8", 104, 80, 60, 13, QStringLiteral("Edit Enabled"));
    ALed2 = addLed(group, "ALed2", 176, 80, QColor(0, 64, 0), 300);

    numedit3 = place(new Tnumedit(group), "numedit3", 144, 32, 49, 21);
    numedit3->setText(QStringLiteral("0"));
    numedit3->setReadOnly(true);
    hexedit1 = place(new Thexedit(group), "hexedit1", 224, 32, 49, 21);
    hexedit1->setText(QStringLiteral("0"));
    Edit1 = place(new QLineEdit(group), "Edit1", 16, 36, 49, 21);
    Edit1->setText(QStringLiteral("0"));

    UpDown1 = place(new UpDownControl(group), "UpDown1", 72, 24, 25, 33);
    UpDown1->setMin(0);
    UpDown1->setMax(100);
    UpDown1->setPosition(0);
    UpDown1->setIncrement(1);

    ConfirmBtn = addButton(group, "ConfirmBtn", 200, 72, 75, QStringLiteral("Edit Confirm"));
}

void TMainFormUi::setupRwGroup()
{
    QWidget *group = GroupBox2;
    Meter1 = place(new TNeatoMeter(group), "Meter1", 16, 40, 209, 25);
    Meter1->setBackColor(black);
    Meter1->setForeColor(lime);
    Meter1->setCompleted(0);
    Meter1->setPercent(0);
    Meter1->setBevelDepth(4);
    Meter1->setUseFontColor(true);
    Meter1->setFontColor(white);

    Label2 = addLabel(group, "Label2", 83, 76, 38, 13, QStringLiteral("Address"));
    Label3 = addLabel(group, "Label3", 170, 76, 23, 13, QStringLiteral("Data"));
    Label9 = addLabel(group, "Label9", 16, 16, 79, 13, QStringLiteral("Device Selected"));
    ALed3 = addLed(group, "ALed3", 112, 16, QColor(0, 64, 64), 100);
    Label10 = addLabel(group, "Label10", 8, 79, 19, 13, QStringLiteral("Port"));

    hexedit2 = addDisplayField(group, "hexedit2", 128, 68, 33);
    // Letters typed here show in upper case.
    QObject::connect(hexedit2, &QLineEdit::textEdited, hexedit2, [field = hexedit2](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int caret = field->cursorPosition();
            field->setText(upper);
            field->setCursorPosition(caret);
        }
    });
    hexedit3 = addDisplayField(group, "hexedit3", 200, 68, 25);

    Panel1 = place(new QLabel(group), "Panel1", 136, 8, 89, 25);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(3);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFont(sansFont(11, true));
    setBackground(Panel1, black);
    setColors(Panel1, {{QPalette::WindowText, lime}});

    ReadBtn = addButton(group, "ReadBtn", 8, 160, 217, QStringLiteral("Read Device"));
    BitBtn2 = addButton(group, "BitBtn2", 8, 96, 105, QStringLiteral("Erase Device"));
    BitBtn4 = addButton(group, "BitBtn4", 8, 128, 105, QStringLiteral("Fill Device 00"));
    BitBtn6 = addButton(group, "BitBtn6", 120, 128, 105, QStringLiteral("Fill Device FF"));
    hexedit4 = addDisplayField(group, "hexedit4", 40, 72, 33);
    Writebtn = addButton(group, "Writebtn", 120, 96, 105, QStringLiteral("Write"));
}

void TMainFormUi::setupStartPanels(QWidget *client)
{
    Panel2 = place(new QFrame(client), "Panel2", 64, 32, 281, 281);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    setColors(Panel2, {{QPalette::WindowText, black}});
    setBackground(Panel2, Panel2->palette().color(QPalette::Button));
    Image1 = place(new QLabel(Panel2), "Image1", 1, 54, 271, 162);
    Image1->setPixmap(chipPicture(271, 162));
    Panel2->hide();

    Panel3 = place(new QFrame(client), "Panel3", 376, 8, 233, 233);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel3->setLineWidth(5);
    setBackground(Panel3, black);

    ScrollText1 = place(new TScrollText(Panel3), "ScrollText1", 16, 64, 200, 113);
    ScrollText1->setTextStyle(TCustomScrollText::tsRaised);
    ScrollText1->setSteps(80);
    ScrollText1->setSpeed(100);
    ScrollText1->setColor(black);
    ScrollText1->setContinuous(false);
    ScrollText1->setFont(arialFont(21));
    ScrollText1->setFontColor(blue);
    ScrollText1->setAlignment(TCustomScrollText::taCenter);
    ScrollText1->setScrollDirection(TCustomScrollText::sdBottomToTop);
    ScrollText1->setItems({QStringLiteral("Kavlet Programmer"), QStringLiteral("By"),
                           QString::fromLatin1(authorLine), QStringLiteral("1998"),
                           QStringLiteral("E-mail"), QString::fromLatin1(contactLine)});
}

void TMainFormUi::setupMenu(QMainWindow *form)
{
    MainMenu1 = form->menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    ApriFile1 = addMenu(MainMenu1, "ApriFile1", QStringLiteral("&File"));
    File21 = addItem(ApriFile1, "File21", QStringLiteral("&Load"));
    N5 = addSeparator(ApriFile1, "N5");
    Save1 = addItem(ApriFile1, "Save1", QStringLiteral("Save &As..."));
    N8 = addSeparator(ApriFile1, "N8");
    Exit2 = addItem(ApriFile1, "Exit2", QStringLiteral("&Exit"));

    Device1 = addMenu(MainMenu1, "Device1", QStringLiteral("&Device 24C..."));
    N24c021 = addItem(Device1, "N24c021", QStringLiteral("24C02"));
    N1 = addSeparator(Device1, "N1");
    N24c041 = addItem(Device1, "N24c041", QStringLiteral("24C04"));
    N2 = addSeparator(Device1, "N2");
    N24c081 = addItem(Device1, "N24c081", QStringLiteral("24C08"));
    N3 = addSeparator(Device1, "N3");
    N24c161 = addItem(Device1, "N24c161", QStringLiteral("24C16"));
    N4 = addSeparator(Device1, "N4");
    OtherSizes1 = Device1->addMenu(QStringLiteral("&Other sizes"));
    OtherSizes1->setObjectName(QStringLiteral("OtherSizes1"));
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        if (!entry.classic() && entry.type)
            addItem(OtherSizes1, entry.menuItem.c_str(), QString::fromStdString(entry.name));
    }

    DeviceSda1 = addMenu(MainMenu1, "DeviceSda1", QStringLiteral("De&vice SDA..."));
    SDA35261 = addItem(DeviceSda1, "SDA35261", QStringLiteral("SDA3526"));
    N6 = addSeparator(DeviceSda1, "N6");
    SDA35461 = addItem(DeviceSda1, "SDA35461", QStringLiteral("SDA3546"));
    N7 = addSeparator(DeviceSda1, "N7");
    SDA35861 = addItem(DeviceSda1, "SDA35861", QStringLiteral("SDA3586"));

    DeviceSpi1 = addMenu(MainMenu1, "DeviceSpi1", QStringLiteral("SP&I..."));
    int familyNumber = 0;
    for (const std::string &family : DeviceCatalogue::spiFamilies()) {
        QMenu *submenu = nullptr;
        for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
            if (!entry.spi || entry.family != family)
                continue;
            if (!submenu) {
                submenu = DeviceSpi1->addMenu(QString::fromStdString(family));
                submenu->setObjectName(QStringLiteral("SpiFamily%1").arg(++familyNumber));
            }
            addItem(submenu, entry.menuItem.c_str(), spiCaption(entry));
        }
    }

    DeviceMicrowire1 = addMenu(MainMenu1, "DeviceMicrowire1", QStringLiteral("Micro&wire..."));
    for (const DeviceEntry &entry : DeviceCatalogue::entries()) {
        if (entry.microwire)
            addItem(DeviceMicrowire1, entry.menuItem.c_str(), QString::fromStdString(entry.name));
    }
    addSeparator(DeviceMicrowire1, "N9");
    MicrowireSupply1 = DeviceMicrowire1->addMenu(QStringLiteral("&Supply"));
    MicrowireSupply1->setObjectName(QStringLiteral("MicrowireSupply1"));
    MicrowireSupply1->menuAction()->setObjectName(QStringLiteral("MicrowireSupply1"));
    MicrowireSupply1->setToolTip(QStringLiteral("What the part runs at: some 93C46 to 93C66 take ERAL and WRAL only "
                                                "from 4.5 V, so below it an erase or fill goes word by word"));
    MicrowireSupply1->setToolTipsVisible(true);
    auto *supplies = new QActionGroup(MicrowireSupply1);
    Supply33 = addItem(MicrowireSupply1, "Supply33", QStringLiteral("&3.3 V"));
    Supply5 = addItem(MicrowireSupply1, "Supply5", QStringLiteral("&5 V (ERAL and WRAL)"));
    for (QAction *supply : {Supply33, Supply5}) {
        supply->setCheckable(true);
        supplies->addAction(supply);
    }

    // Entries without items act straight from the menu bar.
    Setup1 = MainMenu1->addAction(QStringLiteral("&Setup"));
    Setup1->setObjectName(QStringLiteral("Setup1"));
    Adapter1 = MainMenu1->addAction(QStringLiteral("Ada&pter..."));
    Adapter1->setObjectName(QStringLiteral("Adapter1"));
    Check1 = MainMenu1->addAction(QStringLiteral("&Check"));
    Check1->setObjectName(QStringLiteral("Check1"));
    About1 = MainMenu1->addAction(QStringLiteral("&About"));
    About1->setObjectName(QStringLiteral("About1"));

    Help1 = addMenu(MainMenu1, "Help1", QStringLiteral("&Help"));
    Device24C1 = addItem(Help1, "Device24C1", QStringLiteral("Device 24C"));
    DeviceSDA2 = addItem(Help1, "DeviceSDA2", QStringLiteral("Device SDA"));
    Setup2 = addItem(Help1, "Setup2", QStringLiteral("Setup"));
    RW1 = addItem(Help1, "RW1", QStringLiteral("R/W"));
    Edit2 = addItem(Help1, "Edit2", QStringLiteral("Edit"));
}
