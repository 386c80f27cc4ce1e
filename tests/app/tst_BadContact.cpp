#include "Crc32.h"
#include "DeviceOpsWindow.h"
#include "MessageBoxCatcher.h"

#include "SimChip.h"
#include "SimSpiFlash.h"
#include "SimulatedSpiSocket.h"
#include "SimulatedSocket.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

// The window over a chip whose contact flips bits of its reads: a change is refused before it
// touches a byte, a larger chip's Read Device keeps the working file, and both say so in the
// status line and the error box.
class TestBadContact : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aChangeOverABadContactChangesNothing_data();
    void aChangeOverABadContactChangesNothing();
    void aReadWhosePassesDisagreeKeepsTheWorkingFile();
    void aClassicReadKeepsItsOnePass();
    void aGoodReadSaysItsCrcAndThatTwoReadsAgreed();
    void checkSaysWhetherTheConnectionHolds_data();
    void checkSaysWhetherTheConnectionHolds();

private:
    TMainForm &form() { return window_->form(); }
    // The window on adapterKind with the chip behind menuItem (found by name in the menus)
    // holding contents, behind a contact that flips one bit in oneIn.
    void start(const QByteArray &adapterKind, const QString &menuItem, const QByteArray &contents, int oneIn);
    // What the chip in the socket holds, I2C or SPI.
    QByteArray held();
    QString statusLine()
    {
        return window_->form().findChild<QLabel *>(QStringLiteral("BackupStatus"))->text();
    }

    std::unique_ptr<QTemporaryDir> home_;
    std::optional<DeviceOpsWindow> window_;
    bool spi_ = false; // the chip is in the SPI socket
};

void TestBadContact::init()
{
    home_ = std::make_unique<QTemporaryDir>();
}

void TestBadContact::cleanup()
{
    window_.reset();
    home_.reset();
}

void TestBadContact::start(const QByteArray &adapterKind, const QString &menuItem, const QByteArray &contents,
                           int oneIn)
{
    QDir().mkpath(home_->filePath(QStringLiteral("config")));
    QDir().mkpath(home_->filePath(QStringLiteral("data/kavlet")));
    QFile ini(home_->filePath(QStringLiteral("config/Kavlet.INI")));
    if (!ini.open(QIODevice::WriteOnly))
        qFatal("cannot write Kavlet.INI");
    ini.write("[Adapter]\nKind=" + adapterKind + "\n");
    ini.close();
    window_.emplace(home_->path());
    spi_ = adapterKind.contains("spi");
    QAction *item = form().findChild<QAction *>(menuItem);
    if (!item)
        qFatal("no menu item %s", qPrintable(menuItem));
    const QString name = item->text().remove(QLatin1Char('&'));
    const auto writeFile = [this](const QString &file, const QByteArray &bytes) {
        QFile out(home_->filePath(QStringLiteral("data/kavlet/") + file));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
    };
    writeFile(name + QStringLiteral(".bin"), contents);
    writeFile(name + QStringLiteral(".faults"),
              oneIn ? QStringLiteral("bad-contact %1 3\n").arg(oneIn).toLatin1() : QByteArray());
    item->trigger();
    if (SimChip *chip = form().simulatedSocket().adapter()->chip())
        chip->setWriteCycle(std::chrono::microseconds(50));
}

QByteArray TestBadContact::held()
{
    const SimulatedSocket &socket = form().simulatedSocket();
    if (const SimSpiFlash *flash = socket.spi()->flash(); flash && spi_)
        return QByteArray(reinterpret_cast<const char *>(flash->memory().data()), int(flash->memory().size()));
    return chipBytes(*socket.adapter()->chip());
}

void TestBadContact::aChangeOverABadContactChangesNothing_data()
{
    QTest::addColumn<QByteArray>("adapter");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("button");
    // A classic type in byte mode: the second read is a pass of its own before the erase.
    QTest::newRow("SDA3526 write, parallel port") << QByteArray("simulator") << "SDA35261" << 256 << "Writebtn";
    QTest::newRow("24C256 write, CH341A") << QByteArray("simulator:ch341") << "N24c2561" << 32768 << "Writebtn";
    QTest::newRow("24C256 erase, CH341A") << QByteArray("simulator:ch341") << "N24c2561" << 32768 << "BitBtn2";
    QTest::newRow("M25P20 fill 00, spidev") << QByteArray("simulator:spidev") << "Nm25p201" << (256 << 10) << "BitBtn4";
    QTest::newRow("24C256 write, FTDI") << QByteArray("simulator:ftdi") << "N24c2561" << 32768 << "Writebtn";
}

void TestBadContact::aChangeOverABadContactChangesNothing()
{
    QFETCH(QByteArray, adapter);
    QFETCH(QString, menuItem);
    QFETCH(int, size);
    QFETCH(QString, button);
    const QByteArray before = patternBytes(size, 4);
    start(adapter, menuItem, before, size / 8);
    const QByteArray image = patternBytes(size, 5);
    window_->setImage(image);
    form().ShowImage();

    const QList<CaughtBox> boxes =
        catchMessageBoxes([&] { form().findChild<QPushButton *>(button)->click(); });

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QRegularExpression(
                 QStringLiteral("^The connection to the \\w+ is unstable: two reads of what this change would "
                                "erase or overwrite disagree \\(\\d+ bits? in \\d+ bytes? differs?: [0-9A-F]{4,6} "
                                "read [0-9A-F]{2}, then [0-9A-F]{2} \\(bits? .*\\)\\. Nothing was changed and no "
                                "backup was kept; check the clip .*, then try again\\.$"))),
             qPrintable(boxes[0].text));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(statusLine(), QStringLiteral("Not changed: two reads of the chip disagree (the connection)"));
    QCOMPARE(held(), before);
    QCOMPARE(window_->workFile(), image);
    QVERIFY(form().GroupBox1->isEnabled());
    QVERIFY(!QDir(home_->filePath(QStringLiteral("data/kavlet/backups"))).exists()
            || QDir(home_->filePath(QStringLiteral("data/kavlet/backups"))).isEmpty());
}

void TestBadContact::aReadWhosePassesDisagreeKeepsTheWorkingFile()
{
    start("simulator:ch341", QStringLiteral("N24c2561"), patternBytes(32768, 6), 4000);
    const QByteArray image = patternBytes(32768, 7);
    window_->setImage(image);
    form().ShowImage();

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().ReadBtn->click(); });

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Two reads of the 24C256 disagree (")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("). The working file was not replaced; check the clip")),
             qPrintable(boxes[0].text));
    QCOMPARE(statusLine(), QStringLiteral("Read refused: two reads of the chip disagree; the working file was kept"));
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation failed"));
    QCOMPARE(window_->workFile(), image);
    QVERIFY(form().GroupBox1->isEnabled());
}

// The classic types keep the one pass their Read Device always had, contact or not.
void TestBadContact::aClassicReadKeepsItsOnePass()
{
    const QByteArray held = patternBytes(256, 8);
    start("simulator", QStringLiteral("SDA35261"), held, 32);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().ReadBtn->click(); });

    QVERIFY(boxes.isEmpty());
    QCOMPARE(window_->workFile().size(), 256);
    QVERIFY(window_->workFile() != held); // what the contact let through
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
    QVERIFY2(statusLine().startsWith(QStringLiteral("Read 256 bytes of the SDA3526, CRC-32 ")), qPrintable(statusLine()));
    QVERIFY(!statusLine().contains(QStringLiteral("twice")));
}

// As kavlet-cli says it: the dump's CRC-32, to compare with another tool's, and that it read the
// same twice.
void TestBadContact::aGoodReadSaysItsCrcAndThatTwoReadsAgreed()
{
    const QByteArray held = patternBytes(32768, 6);
    start("simulator:ch341", QStringLiteral("N24c2561"), held, 0);

    form().ReadBtn->click();

    QCOMPARE(window_->workFile(), held);
    const uint32_t crc = Crc32::of(std::vector<uint8_t>(held.begin(), held.end()));
    QCOMPARE(statusLine(), QStringLiteral("Read 32768 bytes of the 24C256, CRC-32 %1, the same twice")
                               .arg(QString::number(crc, 16).rightJustified(8, QLatin1Char('0')).toUpper()));
}

void TestBadContact::checkSaysWhetherTheConnectionHolds_data()
{
    QTest::addColumn<QByteArray>("adapter");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("oneIn"); // 0: a good contact
    QTest::addColumn<QString>("says");
    QTest::newRow("24C256, good") << QByteArray("simulator:ch341") << "N24c2561" << 32768 << 0
                                  << "Stable: every read of the 24C256 agreed.";
    QTest::newRow("24C256, bad contact") << QByteArray("simulator:ch341") << "N24c2561" << 32768 << 2000
                                         << "Unstable: Single bits flip between reads";
    QTest::newRow("M25P20, bad contact") << QByteArray("simulator:spidev") << "Nm25p201" << (256 << 10) << 20000
                                         << "Unstable: Single bits flip between reads";
}

// The window's Check reads and reports as kavlet-cli check does, and changes nothing.
void TestBadContact::checkSaysWhetherTheConnectionHolds()
{
    QFETCH(QByteArray, adapter);
    QFETCH(QString, menuItem);
    QFETCH(int, size);
    QFETCH(int, oneIn);
    QFETCH(QString, says);
    const QByteArray contents = patternBytes(size, 9);
    start(adapter, menuItem, contents, oneIn);
    const QByteArray image = patternBytes(256, 1);
    window_->setImage(image);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Check1->trigger(); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Check"));
    QCOMPARE(boxes[0].icon, oneIn ? QMessageBox::Warning : QMessageBox::Information);
    QVERIFY2(boxes[0].text.contains(says), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("Memory: ")), qPrintable(boxes[0].text));
    QCOMPARE(statusLine(), oneIn ? QStringLiteral("Check: the connection is unstable")
                                 : QStringLiteral("Check: every read agreed"));
    QCOMPARE(form().Meter1->Caption(), oneIn ? QStringLiteral("Connection unstable") : QStringLiteral("Connection stable"));
    QCOMPARE(held(), contents);
    QCOMPARE(window_->workFile(), image);
    QVERIFY(form().Check1->isEnabled());
}

QTEST_MAIN(TestBadContact)
#include "tst_BadContact.moc"
