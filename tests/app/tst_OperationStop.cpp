#include "DeviceOpsWindow.h"
#include "MessageBoxCatcher.h"
#include "FileBytes.h"
#include "StopReport.h"

#include "SimulatedSocket.h"

#include <QDirIterator>
#include <QMenu>

#include <optional>

// Stopping a running operation in the window: the Stop button and Esc between two transfers on
// a simulated I2C EEPROM and SPI flash, with a report that matches what the chip then holds,
// a stopped read that keeps the working file, and the close box that asks before stopping.
class TestOperationStop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void aStoppedWriteSaysWhatTheChipHolds_data();
    void aStoppedWriteSaysWhatTheChipHolds();
    void aStoppedReadKeepsTheWorkingFile();
    void theCloseBoxAsksWhetherToStop_data();
    void theCloseBoxAsksWhetherToStop();

private:
    // The window on adapterKind with chip of that name in the socket, holding before.
    void start(const QByteArray &adapterKind, const QString &menuItem, const QByteArray &before);
    TMainForm &form() { return window_->form(); }
    QString dataFolder() const { return home_->filePath(QStringLiteral("data/kavlet/")); }
    QByteArray chipFileBytes() const;
    QString statusLine() { return form().findChild<QLabel *>(QStringLiteral("BackupStatus"))->text(); }

    std::unique_ptr<QTemporaryDir> home_;
    std::optional<DeviceOpsWindow> window_;
    QString chipName_;
};

namespace {

// Without the lock files, which stay once made.
QStringList filesIn(const QString &folder)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        if (const QString file = files.next(); !file.endsWith(QLatin1String(".lock")))
            found << file;
    found.sort();
    return found;
}

// What a write of image leaves on a chip of size.
QByteArray writeTarget(const QByteArray &image, int size)
{
    return image + QByteArray(size - image.size(), '\xFF');
}

} // namespace

void TestOperationStop::initTestCase()
{
    // The close box tests close the window; the run goes on after it.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
}

void TestOperationStop::cleanup()
{
    window_.reset();
    home_.reset();
}

void TestOperationStop::start(const QByteArray &adapterKind, const QString &menuItem, const QByteArray &before)
{
    home_ = std::make_unique<QTemporaryDir>();
    writeFileBytes(home_->filePath(QStringLiteral("config/Kavlet.INI")), "[Adapter]\nKind=" + adapterKind + "\n");
    window_.emplace(home_->path());
    QAction *item = form().findChild<QAction *>(menuItem);
    QVERIFY2(item, qPrintable(menuItem));
    chipName_ = item->text();
    // As an earlier run left it: the window reads the chip's file before each operation.
    writeFileBytes(dataFolder() + chipName_ + QStringLiteral(".bin"), before);
    item->trigger();
    QCOMPARE(form().Panel1->text(), chipName_);
    const auto bitBanged = form().simulatedSocket().adapter();
    if (bitBanged && bitBanged->chip())
        bitBanged->chip()->setWriteCycle(std::chrono::microseconds(50));
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
}

QByteArray TestOperationStop::chipFileBytes() const
{
    return fileBytes(dataFolder() + chipName_ + QStringLiteral(".bin"));
}

void TestOperationStop::aStoppedWriteSaysWhatTheChipHolds_data()
{
    QTest::addColumn<QByteArray>("adapter");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("stopped");
    // Byte by byte, as the classic types go: erase, then write.
    QTest::newRow("24C16, Stop while writing")
        << QByteArray("simulator") << "N24c161" << 2048 << 2048 << "Writing..." << 300 << false << "Writing";
    QTest::newRow("24C16, Esc while erasing")
        << QByteArray("simulator") << "N24c161" << 2048 << 2048 << "Erase..." << 700 << true << "Erasing";
    QTest::newRow("24C16, Stop in the backup")
        << QByteArray("simulator") << "N24c161" << 2048 << 2048 << "Backing up..." << 100 << false << "Backing up";
    // Pages: the ones that differ, with pages still to come.
    QTest::newRow("24C256 on the CH341A, Stop while writing")
        << QByteArray("simulator:ch341") << "N24c2561" << 32768 << 20000 << "Writing..." << 40 << false << "Writing";
    // Erase blocks, erased and not yet written ones, pages past the image.
    QTest::newRow("M25P20 on the CH341A, Stop while writing")
        << QByteArray("simulator:ch341") << "Nm25p201" << (256 << 10) << (200 << 10) << "Writing..." << 300 << false
        << "Writing";
    QTest::newRow("M25P20 on spidev, Esc in the read-back")
        << QByteArray("simulator:spidev") << "Nm25p201" << (256 << 10) << (256 << 10) << "Reading..." << 5000 << true
        << "Reading back";
}

void TestOperationStop::aStoppedWriteSaysWhatTheChipHolds()
{
    QFETCH(QByteArray, adapter);
    QFETCH(QString, menuItem);
    QFETCH(int, size);
    QFETCH(int, imageSize);
    QFETCH(QString, phase);
    QFETCH(int, after);
    QFETCH(bool, escape);
    QFETCH(QString, stopped);
    const QByteArray before = patternBytes(size, 5);
    start(adapter, menuItem, before);
    const QByteArray image = patternBytes(imageSize, 11);
    window_->setImage(image);
    form().ShowImage();
    QVERIFY(!form().StopButton->isEnabled());

    OperationProbe probe(form());
    bool enabledWhileRunning = false;
    probe.at(phase, after, [&] {
        enabledWhileRunning = form().StopButton->isEnabled();
        if (escape)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form(), Qt::Key_Escape);
        else
            form().StopButton->click();
    });
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { probe.click(form().Writebtn); });

    QVERIFY(enabledWhileRunning);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Operation stopped"));
    QCOMPARE(boxes[0].icon, QMessageBox::Warning);
    const QString report = boxes[0].text.chopped(1);
    QVERIFY2(report.startsWith(stopped + QStringLiteral(" stopped at ")), qPrintable(report));
    QCOMPARE(statusLine(), report);
    // Every byte as the report says, and not one more phase than it names.
    QVERIFY2(chipFileBytes() == chipAfterStop(report, writeTarget(image, size), before), qPrintable(report));
    QCOMPARE(probe.phases().last(), phase);
    if (stopped == QLatin1String("Backing up"))
        QVERIFY(backupNamedIn(report).isEmpty());
    else
        QCOMPARE(fileBytes(backupNamedIn(report)), before);
    // The window as after any end: unlocked, the working file still the image to write.
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation stopped"));
    QCOMPARE(form().Panel1->text(), chipName_);
    QVERIFY(!form().StopButton->isEnabled());
    QVERIFY(form().Writebtn->isEnabled());
    QVERIFY(form().GroupBox1->isEnabled());
    QCOMPARE(window_->workFile(), image);
    QVERIFY(form().isVisible());
}

void TestOperationStop::aStoppedReadKeepsTheWorkingFile()
{
    start("simulator", QStringLiteral("N24c161"), patternBytes(2048, 3));
    const QByteArray image = patternBytes(2048, 8);
    window_->setImage(image);
    const QStringList files = filesIn(home_->path());

    OperationProbe probe(form());
    probe.at(QStringLiteral("Reading..."), 1000, [&] { form().StopButton->click(); });
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { probe.click(form().ReadBtn); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("Reading stopped: the chip was not changed, and the working file keeps "
                                           "what it held."));
    QVERIFY(int(probe.bytes.size()) < 2048);
    QCOMPARE(window_->workFile(), image);
    QCOMPARE(filesIn(home_->path()), files);
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation stopped"));
    // The next read runs to its end.
    form().ReadBtn->click();
    QCOMPARE(window_->workFile(), patternBytes(2048, 3));
}

void TestOperationStop::theCloseBoxAsksWhetherToStop_data()
{
    QTest::addColumn<QByteArray>("adapter");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("stop");
    QTest::newRow("read, No") << QByteArray("simulator") << "SDA35461" << 512 << "ReadBtn" << "Reading..." << false;
    QTest::newRow("24C16 write, No") << QByteArray("simulator") << "N24c161" << 2048 << "Writebtn" << "Erase..."
                                     << false;
    QTest::newRow("24C16 write, Yes") << QByteArray("simulator") << "N24c161" << 2048 << "Writebtn" << "Writing..."
                                      << true;
    QTest::newRow("M25P20 write, Yes") << QByteArray("simulator:ch341") << "Nm25p201" << (256 << 10) << "Writebtn"
                                       << "Writing..." << true;
}

void TestOperationStop::theCloseBoxAsksWhetherToStop()
{
    QFETCH(QByteArray, adapter);
    QFETCH(QString, menuItem);
    QFETCH(int, size);
    QFETCH(QString, button);
    QFETCH(QString, phase);
    QFETCH(bool, stop);
    const QByteArray before = patternBytes(size, 1);
    start(adapter, menuItem, before);
    const QByteArray image = patternBytes(size, 2);
    window_->setImage(image);

    OperationProbe probe(form());
    std::optional<bool> closed;
    probe.at(phase, 200, [&] { closed = form().close(); });
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { probe.click(form().findChild<QPushButton *>(button)); },
                                                     stop ? QMessageBox::Yes : QMessageBox::No);

    QVERIFY(closed.has_value());
    QVERIFY(!*closed);
    QVERIFY(boxes.size() >= 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Operation running"));
    QCOMPARE(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
    if (!stop) {
        // It went on to its end, and the window stays.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
        QCOMPARE(window_->workFile(), button == QLatin1String("ReadBtn") ? before : image);
        QCOMPARE(chipFileBytes(), button == QLatin1String("ReadBtn") ? before : image);
        QTest::qWait(50);
        QVERIFY(form().isVisible());
        return;
    }
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[1].title, QStringLiteral("Operation stopped"));
    const QString report = boxes[1].text.chopped(1);
    QVERIFY2(chipFileBytes() == chipAfterStop(report, image, before), qPrintable(report));
    QVERIFY(!form().isVisible());
}

QTEST_MAIN(TestOperationStop)
#include "tst_OperationStop.moc"
