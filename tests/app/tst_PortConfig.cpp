#include "MessageBoxCatcher.h"

#include "SharedState.h"
#include "TPORT.h"
#include "TAboutBox.h"
#include "TMainForm.h"
#include "TSetupForm.h"
#include "THexGrid.h"
#include "Thexedit.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

// The port configuration: LoadConfig/SaveConfig on Kavlet.INI, the port dialog, and the About
// box's version line, which shows what the file holds.
class TestPortConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadConfig_data();
    void loadConfig();
    void okStoresTheChosenPort_data();
    void okStoresTheChosenPort();
    void okKeepsForeignSections();
    void cancelChangesNothing();
    void unwritableFileChangesNothing();
    void aboutBoxShowsVersionAndClosesItself();
    void adapterLineSaysWhatIsInUse_data();
    void adapterLineSaysWhatIsInUse();

private:
    QString iniPath() const { return home_->filePath(QStringLiteral("config/Kavlet.INI")); }
    void writeIni(const QByteArray &text);
    QByteArray readIni() const;
    void startWindows();

    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<TMainForm> mainForm_;
    std::unique_ptr<TSetupForm> setupForm_;
    std::unique_ptr<TAboutBox> aboutBox_;
};

void TestPortConfig::init()
{
    home_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toLocal8Bit());
    QDir().mkpath(home_->filePath(QStringLiteral("config")));
}

void TestPortConfig::cleanup()
{
    AboutBox = nullptr;
    SetupForm = nullptr;
    MainForm = nullptr;
    aboutBox_.reset();
    setupForm_.reset();
    mainForm_.reset();
    home_.reset();
}

void TestPortConfig::writeIni(const QByteArray &text)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray TestPortConfig::readIni() const
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestPortConfig::startWindows()
{
    mainForm_ = std::make_unique<TMainForm>();
    MainForm = mainForm_.get();
    setupForm_ = std::make_unique<TSetupForm>();
    SetupForm = setupForm_.get();
    aboutBox_ = std::make_unique<TAboutBox>();
    AboutBox = aboutBox_.get();
}

void TestPortConfig::loadConfig_data()
{
    QTest::addColumn<QByteArray>("ini"); // empty: no file at all
    QTest::addColumn<QString>("portName");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("portField");
    QTest::addColumn<int>("dialogEntry");
    QTest::addColumn<QString>("version");

    QTest::newRow("no file") << QByteArray() << "Port2" << 0x278 << "0278" << 0 << "1.1 1998";
    QTest::newRow("Port2") << QByteArray("[Device Port]\nPort=Port2\n") << "Port2" << 0x278 << "0278" << 0
                           << "1.1 1998";
    QTest::newRow("Port1") << QByteArray("[Device Port]\nPort=Port1\n") << "Port1" << 0x378 << "0378" << 1
                           << "1.1 1998";
    QTest::newRow("Port3") << QByteArray("[Device Port]\nPort=Port3\n[Version]\nVersion=1.1 1998\n") << "Port3"
                           << 0x3BC << "03BC" << 2 << "1.1 1998";
    QTest::newRow("port3 lower case") << QByteArray("[Device Port]\nPort=port3\n") << "port3" << 0x378 << "0378"
                                      << 1 << "1.1 1998";
    QTest::newRow("other text") << QByteArray("[Device Port]\nPort=LPT1\n") << "LPT1" << 0x378 << "0378" << 1
                                << "1.1 1998";
    QTest::newRow("other version") << QByteArray("[Version]\nVersion=2.0 beta\n") << "Port2" << 0x278 << "0278"
                                   << 0 << "2.0 beta";
}

void TestPortConfig::loadConfig()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, portName);
    QFETCH(int, base);
    QFETCH(QString, portField);
    QFETCH(int, dialogEntry);
    QFETCH(QString, version);
    if (!ini.isEmpty())
        writeIni(ini);

    startWindows();

    QCOMPARE(QString::fromStdString(PortName), portName);
    QCOMPARE(QString::fromStdString(VersionText), version);
    QCOMPARE(DataPort, uint16_t(base));
    QCOMPARE(StatusPort, uint16_t(base + 1));
    QCOMPARE(ControlPort, uint16_t(base + 2));
    QCOMPARE(MainForm->hexedit4->text(), portField);

    SetupForm->selectEntry((dialogEntry + 1) % 3); // a stale selection must not survive showing
    SetupForm->show();
    QCOMPARE(SetupForm->selectedEntry(), dialogEntry);
    SetupForm->hide();

    AboutBox->show();
    QCOMPARE(AboutBox->Label3->text(), QStringLiteral("Ver. ") + version);
    AboutBox->hide();

    QCOMPARE(QFile::exists(iniPath()), !ini.isEmpty()); // loading never creates the file
}

void TestPortConfig::okStoresTheChosenPort_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("base");
    QTest::addColumn<QString>("portField");

    QTest::newRow("03BC, no file") << QByteArray() << 2 << QByteArray("[Device Port]\nPort=Port3\n\n[Version]\nVersion=1.1 1998\n")
                                   << 0x3BC << "03BC";
    QTest::newRow("port3 lower case becomes Port1")
        << QByteArray("[Device Port]\nPort=port3\n") << -1 << QByteArray("[Device Port]\nPort=Port1\n\n[Version]\nVersion=1.1 1998\n")
        << 0x378 << "0378";
    QTest::newRow("other version written back")
        << QByteArray("[Device Port]\nPort=Port3\n[Version]\nVersion=2.0 beta\n") << 0
        << QByteArray("[Device Port]\nPort=Port2\n\n[Version]\nVersion=2.0 beta\n") << 0x278 << "0278";
}

void TestPortConfig::okStoresTheChosenPort()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, entry);
    QFETCH(QByteArray, written);
    QFETCH(int, base);
    QFETCH(QString, portField);
    if (!ini.isEmpty())
        writeIni(ini);
    startWindows();

    SetupForm->show();
    if (entry >= 0)
        SetupForm->selectEntry(entry);
    SetupForm->OKBtn->click();

    QVERIFY(!SetupForm->isVisible());
    QCOMPARE(SetupForm->result(), int(QDialog::Accepted));
    QCOMPARE(readIni(), written);
    QCOMPARE(DataPort, uint16_t(base));
    QCOMPARE(StatusPort, uint16_t(base + 1));
    QCOMPARE(ControlPort, uint16_t(base + 2));
    QCOMPARE(MainForm->hexedit4->text(), portField);
    QVERIFY(MainForm->findChild<QLabel *>(QStringLiteral("AdapterStatus"))->text().contains(portField));
}

void TestPortConfig::okKeepsForeignSections()
{
    writeIni("[Device Port]\nPort=Port2\n\n[Adapter]\nKind=simulator\n\n[Mine]\nColour=green\n");
    startWindows();

    SetupForm->show();
    SetupForm->selectEntry(1);
    SetupForm->OKBtn->click();

    const QByteArray text = readIni();
    QVERIFY2(text.contains("[Device Port]\nPort=Port1\n"), text);
    QVERIFY2(text.contains("[Adapter]\nKind=simulator\n"), text);
    QVERIFY2(text.contains("[Mine]\nColour=green\n"), text);
    QVERIFY2(text.contains("[Version]\nVersion=1.1 1998\n"), text);
}

void TestPortConfig::cancelChangesNothing()
{
    const QByteArray ini("[Device Port]\nPort=Port3\n");
    writeIni(ini);
    startWindows();

    SetupForm->show();
    SetupForm->selectEntry(0);
    SetupForm->CancelBtn->click();

    QVERIFY(!SetupForm->isVisible());
    QCOMPARE(SetupForm->result(), int(QDialog::Rejected));
    QCOMPARE(readIni(), ini);
    QCOMPARE(PortName, std::string("Port3"));
    QCOMPARE(DataPort, uint16_t(0x3BC));
    SetupForm->show();
    QCOMPARE(SetupForm->selectedEntry(), 2);
}

void TestPortConfig::unwritableFileChangesNothing()
{
    startWindows();
    QVERIFY(QDir().mkpath(iniPath())); // a folder where the file should be: not even root writes it

    SetupForm->show();
    SetupForm->selectEntry(2);
    QString message;
    try {
        SetupForm->OKBtn->click();
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    }

    QCOMPARE(message, QStringLiteral("Unable to write to ") + iniPath() + QStringLiteral(": the port stays 0278"));
    QVERIFY(!SetupForm->isVisible());
    QCOMPARE(SetupForm->result(), int(QDialog::Accepted));
    // Nothing changed: the name, the addresses in use and the next Setup agree.
    QCOMPARE(PortName, std::string("Port2"));
    QCOMPARE(DataPort, uint16_t(0x278));
    QCOMPARE(MainForm->hexedit4->text(), QStringLiteral("0278"));
    SetupForm->show();
    QCOMPARE(SetupForm->selectedEntry(), 0);
}

void TestPortConfig::aboutBoxShowsVersionAndClosesItself()
{
    startWindows();
    QString shownVersion;
    QTimer::singleShot(100, [&shownVersion] { shownVersion = AboutBox->Label3->text(); });
    QElapsedTimer clock;
    clock.start();

    MainForm->About1->trigger(); // modal until the box's own timer closes it

    QCOMPARE(shownVersion, QStringLiteral("Ver. 1.1 1998"));
    QVERIFY2(clock.elapsed() >= 2900 && clock.elapsed() < 4500, QByteArray::number(clock.elapsed()));
    QVERIFY(!AboutBox->isVisible());
    QVERIFY(!AboutBox->Timer1->isActive());
}

void TestPortConfig::adapterLineSaysWhatIsInUse_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("errorShown");
    QTest::addColumn<bool>("adapterInstalled");

    QTest::newRow("simulator chosen") << QByteArray("[Adapter]\nKind=simulator\n")
                                      << "Adapter: simulated (chosen in the settings)" << QString() << false << true;
    QTest::newRow("unknown kind") << QByteArray("[Adapter]\nKind=bogus\n")
                                  << "Adapter: simulated (no parallel port at 0278, no CH341A or CH347); automatic choice, because "
                                  << "Kavlet.INI, line 2: Kind=bogus names no adapter; it takes auto, ppdev" << false << true;
    QTest::newRow("ppdev forced without a port") << QByteArray("[Adapter]\nKind=ppdev\n")
                                                 << "Adapter: none (" << QString() << true << false;
}

void TestPortConfig::adapterLineSaysWhatIsInUse()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, status);
    QFETCH(QString, detail);
    QFETCH(bool, errorShown);
    QFETCH(bool, adapterInstalled);
    if (!QDir(QStringLiteral("/proc/sys/dev/parport")).isEmpty(QDir::Dirs | QDir::NoDotAndDotDot))
        QSKIP("this machine has a parallel port");
    writeIni(ini);

    const QList<CaughtBox> boxes = catchMessageBoxes([this] { startWindows(); });

    const QString shown = MainForm->findChild<QLabel *>(QStringLiteral("AdapterStatus"))->text();
    QVERIFY2(shown.startsWith(status) && shown.contains(detail), qPrintable(shown));
    QCOMPARE(boxes.size(), errorShown ? 1 : 0);
    if (errorShown)
        QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(PortIO.backend() != nullptr, adapterInstalled);
    QCOMPARE(DataPort, uint16_t(0x278)); // FormCreate went on after the failure
    QCOMPARE(MainForm->HexGrid2->Cells(0, 15), QStringLiteral("00F0"));
}

QTEST_MAIN(TestPortConfig)
#include "tst_PortConfig.moc"
