#include "DeviceOpsWindow.h"
#include "MessageBoxCatcher.h"

#include "TAdapterForm.h"
#include "THexGrid.h"

#include "AdapterSetting.h"
#include "IoError.h"
#include "SimulatedSocket.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

// The Adapter entry and its dialog: what it lists, what OK stores and puts in use, what a
// failed save leaves, and the entry's lock during a device operation.
class TestAdapterDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entrySitsAfterSetupAndOpensTheDialog();
    void listsAutomaticFirstAndSelectsTheSetting_data();
    void listsAutomaticFirstAndSelectsTheSetting();
    void okStoresTheChoiceAndPutsItInUse_data();
    void okStoresTheChoiceAndPutsItInUse();
    void theClockAskedIsKeptWithTheChoiceAndTheLineSaysWhatRuns();
    void cancelChangesNothing();
    void failedSaveChangesNothing();
    void entryIsLockedWithTheFourDuringAnOperation();

private:
    void startWith(const QByteArray &ini);
    TMainForm &form() { return window_->form(); }
    QString iniPath() const { return home_->filePath(QStringLiteral("config/Kavlet.INI")); }
    QByteArray readIni() const;
    QString status() const;
    // The row whose text starts with prefix, or -1.
    int rowStartingWith(const QString &prefix) const;

    std::unique_ptr<QTemporaryDir> home_;
    std::optional<DeviceOpsWindow> window_;
    std::unique_ptr<TAdapterForm> dialog_;
};

void TestAdapterDialog::init()
{
    home_ = std::make_unique<QTemporaryDir>();
}

void TestAdapterDialog::cleanup()
{
    AdapterForm = nullptr;
    dialog_.reset();
    window_.reset();
    home_.reset();
}

void TestAdapterDialog::startWith(const QByteArray &ini)
{
    QDir().mkpath(home_->filePath(QStringLiteral("config")));
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();
    window_.emplace(home_->path());
    dialog_ = std::make_unique<TAdapterForm>();
    AdapterForm = dialog_.get();
}

QByteArray TestAdapterDialog::readIni() const
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestAdapterDialog::status() const
{
    return MainForm->findChild<QLabel *>(QStringLiteral("AdapterStatus"))->text();
}

int TestAdapterDialog::rowStartingWith(const QString &prefix) const
{
    for (int row = 0; row < dialog_->AdapterList->count(); ++row)
        if (dialog_->AdapterList->item(row)->text().startsWith(prefix))
            return row;
    return -1;
}

void TestAdapterDialog::entrySitsAfterSetupAndOpensTheDialog()
{
    startWith("[Adapter]\nKind=simulator\n");
    const QList<QAction *> bar = form().MainMenu1->actions();
    QCOMPARE(bar.indexOf(form().Adapter1), bar.indexOf(form().Setup1) + 1);
    QCOMPARE(form().Adapter1->objectName(), QStringLiteral("Adapter1"));
    QCOMPARE(form().Adapter1->text(), QStringLiteral("Ada&pter..."));
    QVERIFY(!form().Adapter1->menu());

    QString title;
    QString name;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        auto *shown = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(shown);
        title = shown->windowTitle();
        name = shown->objectName();
        modal = shown->isModal();
        shown->reject();
    });
    form().Adapter1->trigger();

    QCOMPARE(title, QStringLiteral("Kavlet Adapter"));
    QCOMPARE(name, QStringLiteral("AdapterForm"));
    QVERIFY(modal);
}

void TestAdapterDialog::listsAutomaticFirstAndSelectsTheSetting_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("selected");

    QTest::newRow("no setting") << QByteArray() << "Automatic";
    QTest::newRow("simulator") << QByteArray("[Adapter]\nKind=simulator\n") << "simulated parallel-port adapter";
    QTest::newRow("simulated CH341A") << QByteArray("[Adapter]\nKind=simulator:ch341\n") << "simulated CH341A";
    QTest::newRow("simulated I2C bus") << QByteArray("[Adapter]\nKind=simulator:i2c-dev\n") << "simulated I2C bus";
    QTest::newRow("simulated FTDI") << QByteArray("[Adapter]\nKind=simulator:ftdi\n") << "simulated FTDI FT232H";
    // Not plugged in now: still shown as the setting in force, not silently replaced.
    QTest::newRow("absent CH341A") << QByteArray("[Adapter]\nKind=ch341:bus 9 port 9\n")
                                   << "ch341:bus 9 port 9 (the current setting)";
    QTest::newRow("absent FTDI") << QByteArray("[Adapter]\nKind=ftdi:FT000000:B:cs5\n")
                                 << "ftdi:FT000000:B:cs5 (the current setting)";
}

void TestAdapterDialog::listsAutomaticFirstAndSelectsTheSetting()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, selected);
    QList<CaughtBox> boxes = catchMessageBoxes([&] { startWith(ini); }); // an absent adapter is an error

    dialog_->show();
    QCOMPARE(dialog_->AdapterList->item(0)->text(), QStringLiteral("Automatic"));
    QVERIFY(dialog_->AdapterList->currentItem());
    QVERIFY2(dialog_->AdapterList->currentItem()->text().startsWith(selected),
             qPrintable(dialog_->AdapterList->currentItem()->text()));
    QCOMPARE(dialog_->selectedSetting().text(), form().adapterSetting().text());
    for (const char *simulator : {"simulated parallel-port", "simulated CH341A", "simulated I2C bus"})
        QVERIFY(rowStartingWith(QString::fromLatin1(simulator)) > 0);
    dialog_->reject();
}

void TestAdapterDialog::okStoresTheChoiceAndPutsItInUse_data()
{
    QTest::addColumn<QString>("rowText");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kind");
    QTest::newRow("CH341A") << "simulated CH341A" << QString() << QByteArray("[Adapter]\nKind=simulator:ch341\n")
                            << "Adapter: simulated CH341A, 100 kHz (a model of the chip" << "simulator:ch341";
    // One channel for both sides, the clock asked going to both.
    QTest::newRow("FTDI") << "simulated FTDI FT232H" << "400" << QByteArray("[Adapter]\nKind=simulator:ftdi\nSpeed=400\n")
                          << "Adapter: FT232H channel A (simulated), I2C at 400 kHz (a model of the chip"
                          << "simulator:ftdi";
}

void TestAdapterDialog::okStoresTheChoiceAndPutsItInUse()
{
    QFETCH(QString, rowText);
    QFETCH(QString, clock);
    QFETCH(QByteArray, kept);
    QFETCH(QString, line);
    QFETCH(QString, kind);
    startWith("[Device Port]\nPort=Port3\n\n[Adapter]\nKind=simulator\n");
    SimChip &chip = window_->choose(form().N24c161);
    QByteArray held(2048, '\xFF');
    held[5] = '\x5A';
    // Kept in its file as an earlier run left it: the window reads the file before each operation.
    fillChip(chip, held);
    QVERIFY(status().startsWith(QStringLiteral("Adapter: simulated (")));

    dialog_->show();
    const int row = rowStartingWith(rowText);
    QVERIFY(row > 0);
    dialog_->AdapterList->setCurrentRow(row);
    dialog_->ClockEdit->setText(clock);
    dialog_->OKBtn->click();

    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    const QByteArray ini = readIni();
    QVERIFY2(ini.contains(kept), ini);
    QVERIFY2(ini.contains("[Device Port]\nPort=Port3\n"), ini);
    QVERIFY2(status().startsWith(line), qPrintable(status()));
    QCOMPARE(form().adapterSetting().text(), kind.toStdString());
    // The chip that was in the socket is read through the new adapter.
    form().ReadBtn->click();
    QCOMPARE(form().HexGrid1->Cells(5, 0), QStringLiteral("5A"));
    dialog_->show();
    QCOMPARE(dialog_->AdapterList->currentRow(), row);
}

void TestAdapterDialog::theClockAskedIsKeptWithTheChoiceAndTheLineSaysWhatRuns()
{
    startWith("[Adapter]\nKind=simulator\n");
    dialog_->show();
    QCOMPARE(dialog_->ClockEdit->text(), QString());
    dialog_->AdapterList->setCurrentRow(rowStartingWith(QStringLiteral("simulated CH347T")));
    dialog_->ClockEdit->setText(QStringLiteral("20000"));
    dialog_->OKBtn->click();
    QVERIFY2(readIni().contains("[Adapter]\nKind=simulator:ch347\nSpeed=20000\n"), readIni());
    QVERIFY2(status().startsWith(QStringLiteral("Adapter: simulated CH347T, I2C at 1000 kHz (asked 20000 kHz)")),
             qPrintable(status()));

    dialog_->show();
    QCOMPARE(dialog_->ClockEdit->text(), QStringLiteral("20000"));
    dialog_->ClockEdit->clear();
    dialog_->OKBtn->click();
    QVERIFY2(!readIni().contains("Speed="), readIni());
    QVERIFY2(status().startsWith(QStringLiteral("Adapter: simulated CH347T, I2C at 100 kHz (a model")), qPrintable(status()));
}

void TestAdapterDialog::cancelChangesNothing()
{
    const QByteArray ini("[Adapter]\nKind=simulator\n");
    startWith(ini);
    const QString before = status();

    dialog_->show();
    dialog_->AdapterList->setCurrentRow(rowStartingWith(QStringLiteral("simulated CH341A")));
    dialog_->CancelBtn->click();

    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QCOMPARE(readIni(), ini);
    QCOMPARE(status(), before);
    dialog_->show();
    QVERIFY(dialog_->AdapterList->currentItem()->text().startsWith(QStringLiteral("simulated parallel-port")));
}

void TestAdapterDialog::failedSaveChangesNothing()
{
    startWith("[Adapter]\nKind=simulator\n");
    const QString before = status();
    QVERIFY(QFile::remove(iniPath()));
    QVERIFY(QDir().mkpath(iniPath())); // a folder where the file should be: not even root writes it

    dialog_->show();
    dialog_->AdapterList->setCurrentRow(rowStartingWith(QStringLiteral("simulated CH341A")));
    QString message;
    try {
        dialog_->OKBtn->click();
    } catch (const IoError &error) {
        message = QString::fromUtf8(error.what());
    }

    QCOMPARE(message, QStringLiteral("Unable to write to ") + iniPath() + QStringLiteral(": the adapter stays simulator"));
    QVERIFY(!dialog_->isVisible());
    // The adapter in use, the setting and the next opening agree, as before.
    QCOMPARE(status(), before);
    QCOMPARE(form().adapterSetting().text(), std::string("simulator"));
    QCOMPARE(PortIO.backend(), std::shared_ptr<PortBackend>(form().simulatedSocket().adapter()));
    dialog_->show();
    QVERIFY(dialog_->AdapterList->currentItem()->text().startsWith(QStringLiteral("simulated parallel-port")));
}

void TestAdapterDialog::entryIsLockedWithTheFourDuringAnOperation()
{
    startWith("[Adapter]\nKind=simulator\n");
    window_->choose(form().N24c021);
    const QList<QAction *> bar = form().MainMenu1->actions();

    form().LockControls();
    for (int entry = 0; entry < 5; ++entry)
        QVERIFY2(!bar[entry]->isEnabled(), qPrintable(bar[entry]->text()));
    QVERIFY(form().About1->isEnabled());
    QVERIFY(form().Help1->menuAction()->isEnabled());
    form().UnlockControls();
    for (QAction *entry : bar)
        QVERIFY2(entry->isEnabled(), qPrintable(entry->text()));

    // While a read runs the entry cannot be reached; afterwards it can.
    QList<bool> enabledDuringRead;
    QTimer pump;
    pump.setInterval(0);
    connect(&pump, &QTimer::timeout, [&] { enabledDuringRead << form().Adapter1->isEnabled(); });
    pump.start();
    form().ReadBtn->click();
    pump.stop();
    QVERIFY(!enabledDuringRead.isEmpty());
    QVERIFY(!enabledDuringRead.contains(true));
    QVERIFY(form().Adapter1->isEnabled());
}

QTEST_MAIN(TestAdapterDialog)
#include "tst_AdapterDialog.moc"
