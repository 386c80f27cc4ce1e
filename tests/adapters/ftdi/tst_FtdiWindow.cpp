// The window on an FTDI board through libftdi1 and usbfs, the board a model behind umockdev's
// testbed: pulled half way through a write, the window says so, keeps the backup and stays
// usable.
// GLib's headers first: they name members "signals", which Qt's keywords would replace.
#include "UmockdevFtdi.h"
#include "UmockdevUsb.h"

#include "DeviceOpsWindow.h"
#include "MessageBoxCatcher.h"
#include "SimByteBus.h"
#include "SimChip.h"
#include "SimFtdi.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

class TestFtdiWindow : public QObject {
    Q_OBJECT

private slots:
    void aBoardPulledMidWriteIsSaidAndTheWindowStaysUsable();
};

void TestFtdiWindow::aBoardPulledMidWriteIsSaidAndTheWindowStaysUsable()
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    QFile ini(home.filePath(QStringLiteral("config/Kavlet.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Adapter]\nKind=ftdi\nSpeed=400\n");
    ini.close();
    UmockdevFtdi usb;
    auto board = std::make_shared<SimFtdi>(SimFtdi::Options{});
    auto bus = std::make_shared<SimByteBus>();
    SimChip *chip = bus->insertChip(SimChip::create("24C02"));
    chip->setWriteCycle(std::chrono::microseconds(50));
    board->channel(0).attachI2c(bus);
    usb.plug(2, board);

    DeviceOpsWindow window(home.path());
    TMainForm &form = window.form();
    form.findChild<QAction *>(QStringLiteral("N24c021"))->trigger();
    const QByteArray image = patternBytes(256, 1);
    window.setImage(image);
    form.ShowImage();
    const unsigned before = board->outPackets() + board->inPackets();
    QCOMPARE(catchMessageBoxes([&] { form.Writebtn->click(); }).size(), 0);
    const unsigned whole = board->outPackets() + board->inPackets() - before;
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(chip->memory().data()), 256), image);

    window.setImage(patternBytes(256, 2));
    form.ShowImage();
    board->unplugAfter(whole / 2);
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form.Writebtn->click(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("the FT232H channel A at 1-2 was unplugged")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("partly changed")), qPrintable(boxes[0].text));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QVERIFY(form.GroupBox1->isEnabled());
    QCOMPARE(QDir(home.filePath(QStringLiteral("data/kavlet/backups"))).entryList(QDir::Files).size(), 2);

    // Still there to use: the next operation says the board is gone rather than hanging.
    const QList<CaughtBox> again = catchMessageBoxes([&] { form.ReadBtn->click(); });
    QCOMPARE(again.size(), 1);
    QVERIFY(form.GroupBox1->isEnabled());
}

int main(int argc, char **argv)
{
    if (!UmockdevUsb::preloadOrRestart(argv))
        return 1;
    QApplication app(argc, argv);
    TestFtdiWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FtdiWindow.moc"
