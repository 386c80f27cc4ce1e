// A 93Cxx from the window: chosen from the Microwire menu, read through the simulated CH341A's
// 93xx adapter, and shown as 16-bit words with their byte order.
#include "DeviceOpsWindow.h"
#include "MessageBoxCatcher.h"

#include "THexGrid.h"

#include <QTemporaryDir>
#include <QtTest>

class TestMicrowire : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsA16BitPartAndShowsItsWordsHighByteFirst();
    void fillsAPartThroughTheChangePath();
    void theSupplyChosenIsKeptAndDecidesOnWral();
    void aSupplyKavletIniCannotReadIsNamed();
    void refusesAWrongOrganisationAndAnImageTooLarge();

private:
    QTemporaryDir folder_;
    std::unique_ptr<DeviceOpsWindow> window_;
};

void TestMicrowire::init()
{
    QDir().mkpath(folder_.path() + QStringLiteral("/config"));
    QFile ini(folder_.path() + QStringLiteral("/config/Kavlet.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Adapter]\nKind=simulator:ch341\n");
    ini.close();
    window_ = std::make_unique<DeviceOpsWindow>(folder_.path());
}

void TestMicrowire::cleanup()
{
    window_.reset();
}

void TestMicrowire::readsA16BitPartAndShowsItsWordsHighByteFirst()
{
    TMainForm &form = window_->form();
    QCOMPARE(form.HexGrid3->Cells(1, 0), QStringLiteral("01"));
    const QByteArray contents = patternBytes(512);
    QDir().mkpath(QFileInfo(chipFile("93C66-x16")).path());
    QFile chip(chipFile("93C66-x16"));
    QVERIFY(chip.open(QIODevice::WriteOnly));
    chip.write(contents);
    chip.close();

    form.findChild<QAction *>(QStringLiteral("N93c66x161"))->trigger();
    QCOMPARE(form.Panel1->text(), QStringLiteral("93C66-x16"));
    QCOMPARE(form.HexGrid3->Cells(0, 0), QStringLiteral("0H"));
    QCOMPARE(form.HexGrid3->Cells(1, 0), QStringLiteral("0L"));
    QCOMPARE(form.HexGrid3->Cells(15, 0), QStringLiteral("7L"));
    QVERIFY(form.HexGrid3->toolTip().contains(QStringLiteral("high byte (H) first")));

    form.ReadBtn->click();
    QTRY_COMPARE_WITH_TIMEOUT(form.Meter1->Caption(), QStringLiteral("Operation completed"), 5000);
    QCOMPARE(window_->workFile(), contents);
    QCOMPARE(form.HexGrid1->Cells(1, 0), QStringLiteral("%1").arg(uint8_t(contents[1]), 2, 16, QLatin1Char('0')).toUpper());

    form.findChild<QAction *>(QStringLiteral("N24c021"))->trigger();
    QCOMPARE(form.HexGrid3->Cells(1, 0), QStringLiteral("01"));
    QVERIFY(form.HexGrid3->toolTip().isEmpty());
}

// Fill 00 from the window: every word written through the one change path, read back.
void TestMicrowire::fillsAPartThroughTheChangePath()
{
    TMainForm &form = window_->form();
    form.findChild<QAction *>(QStringLiteral("N93c46x81"))->trigger();
    catchMessageBoxes([&] { form.BitBtn4->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(form.Meter1->Caption(), QStringLiteral("Operation completed"), 5000);
    QFile chip(chipFile("93C46-x8"));
    QVERIFY(chip.open(QIODevice::ReadOnly));
    QCOMPARE(chip.readAll(), QByteArray(128, '\0'));
}

// 5 V from the Microwire menu: kept in Kavlet.INI, and a fill is one WRAL; back at 3.3 V the
// next fill goes word by word and says why.
void TestMicrowire::theSupplyChosenIsKeptAndDecidesOnWral()
{
    TMainForm &form = window_->form();
    QVERIFY(form.Supply33->isChecked());
    form.findChild<QAction *>(QStringLiteral("N93c66x81"))->trigger();
    form.Supply5->trigger();
    QVERIFY(form.Supply5->isChecked());
    QFile ini(folder_.path() + QStringLiteral("/config/Kavlet.INI"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("[Microwire]\nSupply=5\n"));
    ini.close();

    catchMessageBoxes([&] { form.BitBtn4->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(form.Meter1->Caption(), QStringLiteral("Operation completed"), 5000);
    QVERIFY2(form.findChild<QLabel *>(QStringLiteral("BackupStatus"))->text().contains(QStringLiteral("Filled the whole chip (512 bytes) with 00 in one command")),
             qPrintable(form.findChild<QLabel *>(QStringLiteral("BackupStatus"))->text()));

    form.Supply33->trigger();
    QFile chip(chipFile("93C66-x8"));
    QVERIFY(chip.open(QIODevice::WriteOnly));
    chip.write(QByteArray(512, '\x11'));
    chip.close();
    catchMessageBoxes([&] { form.BitBtn4->click(); });
    QTRY_COMPARE_WITH_TIMEOUT(form.Meter1->Caption(), QStringLiteral("Operation completed"), 5000);
    QVERIFY2(form.findChild<QLabel *>(QStringLiteral("BackupStatus"))->text().contains(QStringLiteral("word by word: a 93C66 takes ERAL and WRAL only from 4.5 V")),
             qPrintable(form.findChild<QLabel *>(QStringLiteral("BackupStatus"))->text()));
}

// Supply=4,5 is no supply: the error names the file, the line and what it takes, and the part is
// taken to run at 3.3 V.
void TestMicrowire::aSupplyKavletIniCannotReadIsNamed()
{
    window_.reset();
    QFile ini(folder_.path() + QStringLiteral("/config/Kavlet.INI"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Adapter]\nKind=simulator:ch341\n[Microwire]\nSupply=4,5\n");
    ini.close();
    const QList<CaughtBox> shown =
        catchMessageBoxes([&] { window_ = std::make_unique<DeviceOpsWindow>(folder_.path()); });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("Kavlet.INI, line 4: Supply=4,5 is not a supply; it takes")),
             qPrintable(shown[0].text));
    QVERIFY(window_->form().Supply33->isChecked());
}

// Neither touches the part: an image one byte larger than a 93C46 is refused before it is
// reached; one of the right size for a part the adapter sets to x8 when x16 is named stops at
// the part's first answer.
void TestMicrowire::refusesAWrongOrganisationAndAnImageTooLarge()
{
    TMainForm &form = window_->form();
    form.findChild<QAction *>(QStringLiteral("N93c46x161"))->trigger();
    window_->setImage(patternBytes(129));
    QList<CaughtBox> shown = catchMessageBoxes([&] { form.Writebtn->click(); });
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("129")), qPrintable(shown[0].text));
    QVERIFY(!QFile::exists(chipFile("93C46-x16")));

    const QByteArray before = patternBytes(512, 3);
    QFile chip(chipFile("93C66-x16"));
    QVERIFY(chip.open(QIODevice::WriteOnly));
    chip.write(before);
    chip.close();
    QFile faults(QFileInfo(chipFile("93C66-x16")).path() + QStringLiteral("/93C66-x16.faults"));
    QVERIFY(faults.open(QIODevice::WriteOnly));
    faults.write("org 8\n");
    faults.close();
    form.findChild<QAction *>(QStringLiteral("N93c66x161"))->trigger();
    window_->setImage(patternBytes(512));
    shown = catchMessageBoxes([&] { form.Writebtn->click(); });
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 5000);
    QVERIFY2(shown[0].text.contains(QStringLiteral("but a 93C66 (x16) takes 8; check the part and the organisation")),
             qPrintable(shown[0].text));
    QVERIFY(chip.open(QIODevice::ReadOnly));
    QCOMPARE(chip.readAll(), before);
}

QTEST_MAIN(TestMicrowire)
#include "tst_Microwire.moc"
