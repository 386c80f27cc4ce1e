#include "DeviceOpsWindow.h"
#include "FileBytes.h"
#include "StopReport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// SIGTERM, SIGHUP and SIGINT sent to the window's process while it writes a chip: the write
// stops between two transfers, the report on the standard error matches what the chip holds,
// and the program exits with 130; with nothing running the window just closes.
class TestSignalStop : public QObject {
    Q_OBJECT

private slots:
    void aSignalStopsTheWriteWithAReport_data();
    void aSignalStopsTheWriteWithAReport();
    void aSignalClosesAnIdleWindow();

private:
    // The window process in home, started with arguments, once it said "ready".
    bool startReady(QProcess &window, const QTemporaryDir &home, const QStringList &arguments);
};

bool TestSignalStop::startReady(QProcess &window, const QTemporaryDir &home, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.setWorkingDirectory(home.path());
    window.start(QStringLiteral(KAVLET_WINDOW_DRIVER), arguments);
    if (!window.waitForStarted())
        return false;
    while (!window.canReadLine())
        if (!window.waitForReadyRead(60000))
            return false;
    return window.readLine() == "ready\n";
}

void TestSignalStop::aSignalStopsTheWriteWithAReport_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("adapter");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("box");
    QTest::addColumn<QString>("stopped");
    QTest::newRow("SIGTERM, 24C16 writing") << SIGTERM << "simulator" << "N24c161" << "24C16" << 2048 << "Writing..."
                                            << 500 << false << "Writing";
    QTest::newRow("SIGHUP, 24C16 erasing") << SIGHUP << "simulator" << "N24c161" << "24C16" << 2048 << "Erase..."
                                           << 300 << false << "Erasing";
    // A flash long enough to write that the stop lands inside its page programs.
    QTest::newRow("SIGINT, W25Q32 writing") << SIGINT << "simulator:ch341" << "Nw25q321" << "W25Q32" << (4 << 20)
                                            << "Writing..." << 0x1000 << false << "Writing";
    // A box the user left open holds the write; the signal closes it.
    QTest::newRow("SIGTERM, 24C16 writing under a help box")
        << SIGTERM << "simulator" << "N24c161" << "24C16" << 2048 << "Writing..." << 500 << true << "Writing";
}

void TestSignalStop::aSignalStopsTheWriteWithAReport()
{
    QFETCH(int, signal);
    QFETCH(QString, adapter);
    QFETCH(QString, menuItem);
    QFETCH(QString, chip);
    QFETCH(int, size);
    QFETCH(QString, phase);
    QFETCH(int, bytes);
    QFETCH(bool, box);
    QFETCH(QString, stopped);
    QTemporaryDir home;
    writeFileBytes(home.filePath(QStringLiteral("config/Kavlet.INI")), "[Adapter]\nKind=" + adapter.toLatin1() + "\n");
    const QString chipFile = home.filePath(QStringLiteral("data/kavlet/") + chip + QStringLiteral(".bin"));
    const QByteArray before = patternBytes(size, 4);
    writeFileBytes(chipFile, before);
    const QByteArray image = patternBytes(size, 9);
    writeFileBytes(home.filePath(QStringLiteral("image.bin")), image);

    QProcess window;
    QStringList arguments{menuItem, phase, QString::number(bytes)};
    if (box)
        arguments << QStringLiteral("box");
    QVERIFY2(startReady(window, home, arguments), window.readAllStandardError().constData());
    if (box)
        QTest::qWait(300);
    QCOMPARE(::kill(static_cast<pid_t>(window.processId()), signal), 0);
    QVERIFY(window.waitForFinished(30000));

    const QString err = QString::fromLocal8Bit(window.readAllStandardError());
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 130);
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^kavlet: (.* stopped at .*)$"), QRegularExpression::MultilineOption)
            .match(err);
    QVERIFY2(line.hasMatch(), qPrintable(err));
    const QString report = line.captured(1);
    QVERIFY2(report.startsWith(stopped + QStringLiteral(" stopped at ")), qPrintable(report));
    QVERIFY2(fileBytes(chipFile) == chipAfterStop(report, image, before), qPrintable(report));
    QCOMPARE(fileBytes(backupNamedIn(report)), before);
}

void TestSignalStop::aSignalClosesAnIdleWindow()
{
    QTemporaryDir home;
    writeFileBytes(home.filePath(QStringLiteral("config/Kavlet.INI")), "[Adapter]\nKind=simulator\n");
    QProcess window;
    QVERIFY(startReady(window, home, {QStringLiteral("idle")}));
    QCOMPARE(::kill(static_cast<pid_t>(window.processId()), SIGTERM), 0);
    QVERIFY(window.waitForFinished(10000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
    QCOMPARE(window.readAllStandardError().contains("kavlet:"), false);
}

QTEST_MAIN(TestSignalStop)
#include "tst_SignalStop.moc"
