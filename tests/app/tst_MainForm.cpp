#include "MessageBoxCatcher.h"

#include "SharedState.h"
#include "TALed.h"
#include "THexGrid.h"
#include "TMainForm.h"
#include "TScrollText.h"
#include "Thexedit.h"
#include "Tnumedit.h"
#include "UpDownControl.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestMainForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stateAfterFormCreate();
    void windowControlsAtTheirPlaces_data();
    void windowControlsAtTheirPlaces();
    void menuStructure_data();
    void menuStructure();
    void helpTexts_data();
    void helpTexts();
    void creditsEndHidesStartPanels();
    void exitClosesTheWindow();

private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<TMainForm> form_;
};

void TestMainForm::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toLocal8Bit());
    DeviceType = 0;
    LastBlock = 9;
    form_ = std::make_unique<TMainForm>();
    MainForm = form_.get();
}

void TestMainForm::cleanup()
{
    MainForm = nullptr;
    form_.reset();
    home_.reset();
}

void TestMainForm::stateAfterFormCreate()
{
    TMainForm &f = *form_;
    QVERIFY(!f.GroupBox1->isEnabled());
    QVERIFY(!f.GroupBox2->isEnabled());
    QVERIFY(!f.ALed1->Value());
    QVERIFY(!f.ALed2->Value());
    QVERIFY(!f.ALed3->Value());
    QCOMPARE(f.Edit1->text(), QStringLiteral("0"));
    QCOMPARE(f.numedit3->text(), QStringLiteral("0"));
    QCOMPARE(f.hexedit1->text(), QStringLiteral("0"));
    QCOMPARE(f.UpDown1->Position(), 0);
    QCOMPARE(DeviceType, uint8_t(1));
    QCOMPARE(LastBlock, uint8_t(0));
    QVERIFY(!f.ImageLoaded);

    const QStringList rowHeaders = {"0000", "0010", "0020", "0030", "0040", "0050", "0060", "0070",
                                    "0080", "0090", "00A0", "00B0", "00C0", "00D0", "00E0", "00F0"};
    const QStringList columnHeaders = {"00", "01", "02", "03", "04", "05", "06", "07",
                                       "08", "09", "0A", "0B", "0C", "0D", "0E", "0F"};
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(f.HexGrid2->Cells(0, i), rowHeaders[i]);
        QCOMPARE(f.HexGrid3->Cells(i, 0), columnHeaders[i]);
        for (int column = 0; column < 16; ++column) {
            QVERIFY(f.HexGrid1->Cells(column, i).isEmpty());
            QVERIFY(f.StringGrid2->item(i, column)->text().isEmpty());
        }
    }

    // The credits panel covers the character grid and lies above it.
    QVERIFY(f.Panel3->isVisibleTo(&f));
    QVERIFY(!f.Panel2->isVisibleTo(&f));
    QCOMPARE(f.Panel3->geometry(), f.StringGrid2->geometry());
    QWidget *client = f.centralWidget();
    QVERIFY(client->children().indexOf(f.Panel3) > client->children().indexOf(f.StringGrid2));
    QCOMPARE(f.ScrollText1->CurrentStep(), 0);

    QVERIFY(f.windowTitle().startsWith(QStringLiteral("  Kavlet programmer by ")));
    QVERIFY(f.windowTitle().endsWith(QStringLiteral(" 1998")));
    QVERIFY(!f.Timer1->isActive());
    QCOMPARE(f.Timer1->interval(), 3000);
    QVERIFY(f.findChild<QLabel *>(QStringLiteral("AdapterStatus"))->text().startsWith(QStringLiteral("Adapter: ")));
}

void TestMainForm::windowControlsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("StringGrid2") << "StringGrid2" << QRect(376, 8, 233, 233);
    QTest::newRow("GroupBox1") << "GroupBox1" << QRect(24, 320, 321, 113);
    QTest::newRow("HexGrid1") << "HexGrid1" << QRect(64, 32, 276, 281);
    QTest::newRow("HexGrid2") << "HexGrid2" << QRect(24, 32, 37, 281);
    QTest::newRow("HexGrid3") << "HexGrid3" << QRect(64, 8, 276, 19);
    QTest::newRow("GroupBox2") << "GroupBox2" << QRect(376, 240, 233, 193);
    QTest::newRow("Panel2") << "Panel2" << QRect(64, 32, 281, 281);
    QTest::newRow("Panel3") << "Panel3" << QRect(376, 8, 233, 233);
    QTest::newRow("Meter1") << "Meter1" << QRect(16, 40, 209, 25);
    QTest::newRow("UpDown1") << "UpDown1" << QRect(72, 24, 25, 33);
    QTest::newRow("ReadBtn") << "ReadBtn" << QRect(8, 160, 217, 25);
    QTest::newRow("ScrollText1") << "ScrollText1" << QRect(16, 64, 200, 113);
}

void TestMainForm::windowControlsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    auto *control = form_->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);
}

void TestMainForm::menuStructure_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("items"); // "name=caption", "-" for a separator

    QTest::newRow("File") << 0 << "ApriFile1" << "&File"
                          << QStringList{"File21=&Load", "N5=-", "Save1=Save &As...", "N8=-", "Exit2=&Exit"};
    QTest::newRow("Device 24C") << 1 << "Device1" << "&Device 24C..."
                                << QStringList{"N24c021=24C02", "N1=-", "N24c041=24C04", "N2=-",
                                               "N24c081=24C08", "N3=-", "N24c161=24C16", "N4=-",
                                               "=&Other sizes"};
    QTest::newRow("Device SDA") << 2 << "DeviceSda1" << "De&vice SDA..."
                                << QStringList{"SDA35261=SDA3526", "N6=-", "SDA35461=SDA3546", "N7=-",
                                               "SDA35861=SDA3586"};
    // SPI chips join beside the device menus, by family, then the Microwire parts; the rest keep
    // their order.
    QTest::newRow("Microwire") << 4 << "DeviceMicrowire1" << "Micro&wire..."
                               << QStringList{"N93c46x81=93C46-x8", "N93c46x161=93C46-x16", "N93c56x81=93C56-x8",
                                              "N93c56x161=93C56-x16", "N93c66x81=93C66-x8", "N93c66x161=93C66-x16",
                                              "N93c76x81=93C76-x8", "N93c76x161=93C76-x16", "N93c86x81=93C86-x8",
                                              "N93c86x161=93C86-x16", "N9=-", "MicrowireSupply1=&Supply"};
    QTest::newRow("Setup") << 5 << "Setup1" << "&Setup" << QStringList{};
    QTest::newRow("Adapter") << 6 << "Adapter1" << "Ada&pter..." << QStringList{};
    QTest::newRow("Check") << 7 << "Check1" << "&Check" << QStringList{};
    QTest::newRow("About") << 8 << "About1" << "&About" << QStringList{};
    QTest::newRow("Help") << 9 << "Help1" << "&Help"
                          << QStringList{"Device24C1=Device 24C", "DeviceSDA2=Device SDA", "Setup2=Setup",
                                         "RW1=R/W", "Edit2=Edit"};
}

void TestMainForm::menuStructure()
{
    QFETCH(int, position);
    QFETCH(QString, entry);
    QFETCH(QString, caption);
    QFETCH(QStringList, items);

    const QList<QAction *> bar = form_->MainMenu1->actions();
    QCOMPARE(bar.size(), 10);
    QCOMPARE(bar[3]->menu()->objectName(), QStringLiteral("DeviceSpi1"));
    QAction *topLevel = bar[position];
    QCOMPARE(topLevel->text(), caption);
    QVERIFY(topLevel->isEnabled());
    QMenu *menu = topLevel->menu();
    if (items.isEmpty()) {
        QVERIFY(!menu); // acts straight from the bar
        QCOMPARE(topLevel->objectName(), entry);
        return;
    }
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), entry);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), items.size());
    for (int i = 0; i < items.size(); ++i) {
        const QString name = items[i].section(QLatin1Char('='), 0, 0);
        const QString itemCaption = items[i].section(QLatin1Char('='), 1);
        QCOMPARE(actions[i]->objectName(), name);
        QVERIFY(actions[i]->isEnabled());
        if (itemCaption == QLatin1String("-"))
            QVERIFY(actions[i]->isSeparator());
        else
            QCOMPARE(actions[i]->text(), itemCaption);
    }
}

void TestMainForm::helpTexts_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");

    auto lines = [](std::initializer_list<std::tuple<const char *, int, QString>> rows) {
        QStringList result;
        for (const auto &[term, spaces, explanation] : rows)
            result << QString::fromLatin1(term) + QString(spaces, QLatin1Char(' ')) + explanation;
        return result.join(QLatin1Char('\r'));
    };
    QTest::newRow("Device 24C") << "Device24C1" << "Help Device 24C"
                                << "Seleziona il tipo di eeprom della serie 24c (24c02, 24c04 ecc...)";
    QTest::newRow("Device SDA") << "DeviceSDA2" << "Help Device SDA..."
                                << "Seleziona il tipo di eeprom della serie SDA (sda3526, sda3546 ecc..)";
    QTest::newRow("Setup") << "Setup2" << "Help Setup" << "Seleziona la porta parallela (indirizzo)";
    QTest::newRow("R/W") << "RW1" << "Help R/W"
                         << lines({{"Device Selected", 5, "Indica il tipo di eeprom selezionato"},
                                   {"Read Device", 10, "Legge i dati dalla eeprom"},
                                   {"Write Device", 10, "Scrive i dati nella eeprom"},
                                   {"Erase Device", 9, "Cancella la eeprom"},
                                   {"Fill 00", 21, "Scrive nella eeprom il valore 00"},
                                   {"Fill FF", 21, "Scrive nella eeprom il valore FF"}});
    QTest::newRow("Edit") << "Edit2" << "Edit"
                          << lines({{"Next View", 8, "Avanzamento pagina di memoria"},
                                    {"Offset", 15, "Indica la cella di memoria"},
                                    {"Edit Enabled", 5, QStringLiteral("Indica la possibilit") + QChar(0xE0) +
                                                            QStringLiteral(" di edit")},
                                    {"Edit Confirm", 6, "Conferma le modifiche apportate nella eeprom"}});
}

void TestMainForm::helpTexts()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    auto *action = form_->findChild<QAction *>(item);
    QVERIFY(action);

    const QList<CaughtBox> boxes = catchMessageBoxes([action] { action->trigger(); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, caption);
    // Each stored carriage return shows as a line break of its own.
    QCOMPARE(boxes[0].text, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    QCOMPARE(boxes[0].icon, QMessageBox::Information);
    QCOMPARE(boxes[0].parent, form_.get());
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestMainForm::creditsEndHidesStartPanels()
{
    form_->show();
    emit form_->ScrollText1->OnEnd(form_->ScrollText1);
    QVERIFY(!form_->Panel3->isVisible());
    QVERIFY(!form_->Panel2->isVisible());
    QVERIFY(form_->StringGrid2->isVisible());
}

void TestMainForm::exitClosesTheWindow()
{
    form_->show();
    form_->Exit2->trigger();
    QVERIFY(!form_->isVisible());
}

QTEST_MAIN(TestMainForm)
#include "tst_MainForm.moc"
