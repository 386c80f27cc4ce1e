#include "DeviceOpsWindow.h"
#include "MessageBoxCatcher.h"

#include "AddressFields.h"
#include "DeviceCatalogue.h"
#include "HexText.h"
#include "SimChip.h"
#include "SimulatedSocket.h"
#include "THexGrid.h"
#include "TALed.h"
#include "TypedPlace.h"
#include "Tnumedit.h"
#include "UpDownControl.h"

#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <optional>
#include <utility>

// The sizes beyond the classic seven: their menu, the page selector and address digits for
// images up to 256 KB, and the question before changing chips on a Linux I2C bus.
class TestLargeChips : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void otherSizesMenuHoldsTheOtherEntries();
    void choosingAnOtherSize_data();
    void choosingAnOtherSize();
    void widestTextIsTheWidestOfItsRange_data();
    void widestTextIsTheWidestOfItsRange();
    void pageRangeAndDigitsFollowTheImage_data();
    void pageRangeAndDigitsFollowTheImage();
    void readOf24C256ReachesItsLastPage();
    void writeOf24C256GoesInPagesAndIsVerified();
    void addressFieldShowsFiveDigitsForTheLargestChip();
    void sharedBusNoStopsBeforeAnythingIsTouched_data();
    void sharedBusNoStopsBeforeAnythingIsTouched();
    void sharedBusYesAsksOncePerChosenBus();
    void otherAdaptersAskNothing();
    void spiMenuGroupsTheSpiChipsByFamily();
    void readOfW25Q32OnTheCh341aSpiSide();
    void readOfW25Q256ShowsEightDigits();
    void displaysFollowAtTheScreensPace();
    void eraseOfAFullFlashSaysWhatWasErased();
    void readOfW25Q32OnTheCh347SaysTheClockItFound();
    void anyFlashIsSizedByTheChipWhenChosen();
    void anyFlashNeedsAnAdapterWithASpiSide();
    void protectedFlashIsChangedOnlyWhenTheUserLiftsIt_data();
    void protectedFlashIsChangedOnlyWhenTheUserLiftsIt();
    void lockedSst26IsWrittenOnceTheUserLiftsItsLocks();
    void wrong25xxPartIsRefusedBeforeAnythingIsRead();
    void flashOfAnIdSeveralPartsShareIsWrittenOnlyOnceNamed();
    void partsOfOneIdAreNamedWhenTheChipIsFirstReached_data();
    void partsOfOneIdAreNamedWhenTheChipIsFirstReached();

private:
    // more: further [Adapter] lines.
    void start(const QByteArray &adapterKind, const QByteArray &more = {});
    TMainForm &form() { return window_->form(); }
    QAction *otherSize(const char *menuItem);
    SimChip &socketChip();
    // What the simulated socket's SPI chip of that part holds from the start.
    void putInSocket(const QString &part, const QByteArray &contents);
    // Chooses the type from its menu on any simulated adapter; writes get a short cycle.
    SimChip &choose(QAction *menuItem);
    QLabel *statusLabel() const { return MainForm->findChild<QLabel *>(QStringLiteral("AdapterStatus")); }
    QString status() const { return statusLabel()->text(); }

    std::unique_ptr<QTemporaryDir> home_;
    std::optional<DeviceOpsWindow> window_;
};

namespace {

struct Question {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Runs action; each message box that opens meanwhile is noted and answered with answer.
QList<Question> answerQuestions(QMessageBox::StandardButton answer, const std::function<void()> &action)
{
    QList<Question> asked;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
        box->button(answer)->click();
    });
    watcher.start();
    action();
    return asked;
}

QByteArray workFileBytes(TMainForm &form)
{
    form.WorkFile.seek(0);
    const std::vector<uint8_t> bytes = form.WorkFile.readToEnd();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace

void TestLargeChips::init()
{
    home_ = std::make_unique<QTemporaryDir>();
}

void TestLargeChips::cleanup()
{
    window_.reset();
    home_.reset();
}

void TestLargeChips::start(const QByteArray &adapterKind, const QByteArray &more)
{
    QDir().mkpath(home_->filePath(QStringLiteral("config")));
    QFile ini(home_->filePath(QStringLiteral("config/Kavlet.INI")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Adapter]\nKind=" + adapterKind + "\n" + more);
    ini.close();
    window_.emplace(home_->path());
}

void TestLargeChips::putInSocket(const QString &part, const QByteArray &contents)
{
    QDir().mkpath(home_->filePath(QStringLiteral("data/kavlet")));
    QFile chipFile(home_->filePath(QStringLiteral("data/kavlet/%1.bin").arg(part)));
    QVERIFY(chipFile.open(QIODevice::WriteOnly));
    QCOMPARE(chipFile.write(contents), contents.size());
}

QAction *TestLargeChips::otherSize(const char *menuItem)
{
    return window_->form().OtherSizes1->findChild<QAction *>(QString::fromLatin1(menuItem));
}

SimChip &TestLargeChips::socketChip()
{
    SimChip *chip = window_->form().simulatedSocket().adapter()->chip();
    if (!chip)
        qFatal("the socket is empty");
    return *chip;
}

SimChip &TestLargeChips::choose(QAction *menuItem)
{
    menuItem->trigger();
    SimChip &chip = socketChip();
    chip.setWriteCycle(std::chrono::microseconds(50));
    return chip;
}

void TestLargeChips::otherSizesMenuHoldsTheOtherEntries()
{
    start("simulator");
    const QList<QAction *> items = form().Device1->actions();
    QCOMPARE(items.last()->menu(), form().OtherSizes1);
    QCOMPARE(form().OtherSizes1->objectName(), QStringLiteral("OtherSizes1"));
    QCOMPARE(form().OtherSizes1->title(), QStringLiteral("&Other sizes"));

    QStringList expected;
    for (const DeviceEntry &entry : DeviceCatalogue::entries())
        if (!entry.classic() && entry.type)
            expected << QString::fromStdString(entry.menuItem + "=" + entry.name);
    QStringList shown;
    for (QAction *action : form().OtherSizes1->actions())
        shown << action->objectName() + QLatin1Char('=') + action->text();
    QCOMPARE(shown, expected);
    QCOMPARE(shown.size(), 10); // the 24LC1025 and 24LC1026 among them
    QCOMPARE(shown.first(), QStringLiteral("N24c011=24C01"));
    QCOMPARE(shown.last(), QStringLiteral("N24cm021=24CM02"));
}

void TestLargeChips::choosingAnOtherSize_data()
{
    QTest::addColumn<QString>("menuItem");
    for (const DeviceEntry &entry : DeviceCatalogue::entries())
        if (!entry.classic() && entry.type)
            QTest::newRow(entry.name.c_str()) << QString::fromStdString(entry.menuItem);
}

void TestLargeChips::choosingAnOtherSize()
{
    QFETCH(QString, menuItem);
    start("simulator");
    const DeviceEntry &entry = *std::find_if(DeviceCatalogue::entries().begin(), DeviceCatalogue::entries().end(),
                                             [&](const DeviceEntry &e) { return e.menuItem == menuItem.toStdString(); });
    form().findChild<QAction *>(menuItem)->trigger();

    QCOMPARE(form().Panel1->text(), QString::fromStdString(entry.name));
    QVERIFY(form().GroupBox2->isEnabled());
    QVERIFY(form().ALed3->Value());
    QCOMPARE(socketChip().size(), size_t(entry.bytes()));
    QCOMPARE(QString::fromLatin1(socketChip().name()), QString::fromStdString(entry.name));
    // A classic choice afterwards puts its own chip in again.
    form().N24c021->trigger();
    QCOMPARE(socketChip().size(), size_t(256));
    QCOMPARE(form().Panel1->text(), QStringLiteral("24C02"));
}

void TestLargeChips::widestTextIsTheWidestOfItsRange_data()
{
    QTest::addColumn<int>("largest");
    QTest::addColumn<int>("digits");
    for (const int largest : {0x7F, 0x7FF, 0x64F, 0x6DD, 0xFFFF, 0x1000, 0x100FF, 0x3FFFF, 0x1FFFF})
        QTest::addRow("%X", largest) << largest << std::max(4, int(QString::number(largest, 16).size()));
}

// Against every number of the range, one by one.
void TestLargeChips::widestTextIsTheWidestOfItsRange()
{
    QFETCH(int, largest);
    QFETCH(int, digits);
    start("simulator");
    for (const QFontMetrics &metrics : {form().hexedit2->fontMetrics(), QFontMetrics(form().HexGrid2->font())}) {
        int widest = 0;
        for (int value = 0; value <= largest; ++value)
            widest = std::max(widest, metrics.horizontalAdvance(hexText(unsigned(value), digits)));
        const QString found = AddressFields::widestText(metrics, unsigned(largest), digits);
        QCOMPARE(found.size(), digits);
        QVERIFY2(found.toUInt(nullptr, 16) <= unsigned(largest), qPrintable(found));
        QCOMPARE(metrics.horizontalAdvance(found), widest);
    }
}

void TestLargeChips::pageRangeAndDigitsFollowTheImage_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lastPosition");
    QTest::addColumn<QString>("lastPageLabel"); // row 0 of the last page

    // Past the end nothing is read, so the labels keep what they showed.
    QTest::newRow("24C02") << 256 << 100 << "0000";
    QTest::newRow("101 whole pages") << 101 * 256 << 100 << "6400";
    QTest::newRow("one byte more") << 101 * 256 + 1 << 101 << "6500";
    QTest::newRow("24C256") << 32768 << 127 << "7F00";
    QTest::newRow("24C512") << 65536 << 255 << "FF00";
    QTest::newRow("one byte past 64 KB") << 65537 << 256 << "10000";
    QTest::newRow("24CM02") << 262144 << 1023 << "3FF00";
    QTest::newRow("W25Q32") << (4 << 20) << 16383 << "3FFF00";
    QTest::newRow("W25Q128") << (16 << 20) << 65535 << "FFFF00";
    // Over 16 MB: all eight digits of a 4-byte address.
    QTest::newRow("one byte past 16 MB") << (16 << 20) + 1 << 65536 << "01000000";
    QTest::newRow("W25Q256") << (32 << 20) << 131071 << "01FFFF00";
}

void TestLargeChips::pageRangeAndDigitsFollowTheImage()
{
    QFETCH(int, size);
    QFETCH(int, lastPosition);
    QFETCH(QString, lastPageLabel);
    start("simulator");
    TMainForm &f = form();
    const int digits = lastPageLabel.size();
    const QRect designedLabels = f.HexGrid2->geometry();
    const QRect designedOffset = f.hexedit1->geometry();
    const QRect designedCells = f.HexGrid1->geometry();
    const QByteArray image = patternBytes(size);
    window_->setImage(image);
    f.ShowImage();

    QCOMPARE(f.UpDown1->Max(), lastPosition);
    QCOMPARE(f.HexGrid2->Cells(0, 0), QString(digits, QLatin1Char('0')));
    QCOMPARE(f.HexGrid2->Cells(0, 15), hexText(0xF0, digits));
    f.UpDown1->setPosition(lastPosition - 1);
    f.UpDown1->upButton()->click();
    QCOMPARE(f.UpDown1->Position(), lastPosition);
    QCOMPARE(f.Edit1->text(), QString::number(lastPosition));
    f.UpDown1->upButton()->click(); // the end: nothing moves
    QCOMPARE(f.UpDown1->Position(), lastPosition);
    QCOMPARE(f.HexGrid2->Cells(0, 0), lastPageLabel);
    const int lastPageBytes = size - lastPosition * 256;
    if (lastPageBytes > 0)
        QCOMPARE(f.HexGrid1->Cells(0, 0), hexText(uint8_t(image[lastPosition * 256]), 2));
    QCOMPARE(f.ALed1->Value(), lastPageBytes < 256);
    f.HexGrid1->setCurrentCell(15, 15);
    QCOMPARE(f.hexedit1->text(), hexText(lastPosition * 256 + 255, digits));
    QCOMPARE(f.numedit3->text(), QString::number(lastPosition * 256 + 255));
    const QString past = TypedPlace::read(TypedPlace::Kind::Address, QStringLiteral("FFFFFFFF"), lastPosition).refusal;
    QVERIFY2(past.endsWith(QStringLiteral("0 to %1.").arg(hexText(lastPosition * 256 + 255, digits))), qPrintable(past));

    // The classic range keeps the designed places; a larger one grows them only as far as its
    // widest text needs.
    if (lastPosition <= 100) {
        QCOMPARE(f.HexGrid2->geometry(), designedLabels);
        QCOMPARE(f.hexedit1->geometry(), designedOffset);
    } else {
        const QString widestLabel =
            AddressFields::widestText(QFontMetrics(f.HexGrid2->font()), lastPosition * 16 + 15, digits - 1) + "0";
        QVERIFY(f.HexGrid2->columnWidth(0) >= AddressFields::cellWidth(f.HexGrid2, widestLabel));
        // It still ends beside the cells, which move right once the window's edge is reached.
        QCOMPARE(f.HexGrid1->x() - f.HexGrid2->geometry().right(), designedCells.x() - designedLabels.right());
        QCOMPARE(f.HexGrid3->x(), f.HexGrid1->x());
        QVERIFY(f.HexGrid2->x() >= 0);
        const QString widestOffset =
            AddressFields::widestText(f.hexedit1->fontMetrics(), lastPosition * 256 + 255, digits);
        QVERIFY(f.hexedit1->width() >= AddressFields::lineEditWidth(f.hexedit1, widestOffset));
    }

    // A small image afterwards brings the classic range, digits and places back.
    window_->setImage(patternBytes(256));
    f.ShowImage();
    QCOMPARE(f.UpDown1->Max(), 100);
    QCOMPARE(f.HexGrid2->Cells(0, 0), QStringLiteral("0000"));
    QCOMPARE(f.HexGrid2->geometry(), designedLabels);
    QCOMPARE(f.HexGrid1->geometry(), designedCells);
    QCOMPARE(f.hexedit1->geometry(), designedOffset);
}

void TestLargeChips::readOf24C256ReachesItsLastPage()
{
    start("simulator:ch341");
    const QByteArray pattern = patternBytes(32768, 3);
    fillChip(choose(otherSize("N24c2561")), pattern);

    form().ReadBtn->click();

    QCOMPARE(window_->workFile(), pattern);
    QCOMPARE(form().hexedit2->text(), QStringLiteral("7FFF"));
    QCOMPARE(form().UpDown1->Max(), 127);
    form().UpDown1->setPosition(126);
    form().UpDown1->upButton()->click();
    QCOMPARE(form().UpDown1->Position(), 127);
    QCOMPARE(form().HexGrid2->Cells(0, 15), QStringLiteral("7FF0"));
    QCOMPARE(form().HexGrid1->Cells(15, 15), hexText(uint8_t(pattern[32767]), 2));
    QVERIFY(!form().ALed1->Value());
}

// A larger size is written with page writes of the pages that differ from what the chip holds,
// with no erase pass, then read back and checked, as the classic types are byte by byte.
void TestLargeChips::writeOf24C256GoesInPagesAndIsVerified()
{
    start("simulator:ch341");
    SimChip &chip = choose(otherSize("N24c2561"));
    QByteArray held = patternBytes(32768, 5);
    for (int page : {3, 200, 511})
        held[page * 64 + 7] = char(held[page * 64 + 7] ^ 0x10);
    fillChip(chip, held);
    const QByteArray image = patternBytes(32768, 5);
    window_->setImage(image);
    const unsigned cyclesBefore = chip.writeCycles();

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Writebtn->click(); });

    QVERIFY(boxes.isEmpty());
    QCOMPARE(chipBytes(chip), image);
    QCOMPARE(chip.writeCycles() - cyclesBefore, 3u);
    QCOMPARE(window_->workFile(), image);
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
}

void TestLargeChips::addressFieldShowsFiveDigitsForTheLargestChip()
{
    start("simulator:i2c-dev");
    const QRect designed = form().hexedit2->geometry();
    otherSize("N24cm021")->trigger();
    const QString widest = AddressFields::widestText(form().hexedit2->fontMetrics(), 0x3FFFF, 5);
    QVERIFY(form().hexedit2->width() >= AddressFields::lineEditWidth(form().hexedit2, widest));
    // Clear of the labels on either side.
    QVERIFY(form().hexedit2->geometry().left() > form().Label2->geometry().right());
    QVERIFY(form().hexedit2->geometry().right() < form().Label3->geometry().left());

    form().ReadBtn->click();

    QCOMPARE(form().hexedit2->text(), QStringLiteral("3FFFF"));
    QCOMPARE(form().UpDown1->Max(), 1023);
    QCOMPARE(form().HexGrid2->Cells(0, 1), QStringLiteral("00010"));
    form().N24c021->trigger();
    QCOMPARE(form().hexedit2->geometry(), designed);
}

void TestLargeChips::sharedBusNoStopsBeforeAnythingIsTouched_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Write") << "Writebtn";
    QTest::newRow("Erase Device") << "BitBtn2";
    QTest::newRow("Fill Device 00") << "BitBtn4";
    QTest::newRow("Fill Device FF") << "BitBtn6";
}

void TestLargeChips::sharedBusNoStopsBeforeAnythingIsTouched()
{
    QFETCH(QString, button);
    start("simulator:i2c-dev");
    QVERIFY(status().contains(QStringLiteral("i2c-0")));
    SimChip &chip = choose(form().N24c021);
    const QByteArray contents = patternBytes(256, 1);
    fillChip(chip, contents);
    const QByteArray image = patternBytes(256, 2);
    window_->setImage(image);
    form().ShowImage();
    const QString meter = form().Meter1->Caption();

    const QList<Question> asked = answerQuestions(QMessageBox::No, [&] {
        form().findChild<QPushButton *>(button)->click();
    });

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Kavlet"));
    QCOMPARE(asked[0].icon, QMessageBox::Question);
    QCOMPARE(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(asked[0].text.contains(status().mid(QStringLiteral("Adapter: ").size())), qPrintable(asked[0].text));
    // The simulated bus is asked about as the model it is.
    QVERIFY(asked[0].text.contains(QStringLiteral("This bus is a model")));
    QCOMPARE(chipBytes(chip), contents);
    QCOMPARE(workFileBytes(form()), image);
    QCOMPARE(form().Panel1->text(), QStringLiteral("24C02"));
    QCOMPARE(form().Meter1->Caption(), meter);
    QVERIFY(form().GroupBox1->isEnabled());
    QVERIFY(form().Adapter1->isEnabled());
    QVERIFY(form().ReadBtn->isEnabled());
}

void TestLargeChips::sharedBusYesAsksOncePerChosenBus()
{
    start("simulator:i2c-dev");
    SimChip &chip = choose(form().N24c021);
    fillChip(chip, patternBytes(256, 1));
    const QByteArray image = patternBytes(256, 2);
    window_->setImage(image);

    QList<Question> asked = answerQuestions(QMessageBox::Yes, [&] { form().Writebtn->click(); });
    QCOMPARE(asked.size(), 1);
    QCOMPARE(chipBytes(chip), image);

    // Reads never ask, and the bus once confirmed is not asked about again.
    asked = answerQuestions(QMessageBox::Yes, [&] {
        form().ReadBtn->click();
        form().BitBtn4->click();
        form().BitBtn2->click();
    });
    QVERIFY(asked.isEmpty());
    QCOMPARE(chipBytes(chip), QByteArray(256, char(0xFF)));

    // Choosing the bus again is a new choice: the next change asks again.
    form().LoadConfig();
    asked = answerQuestions(QMessageBox::No, [&] { form().BitBtn4->click(); });
    QCOMPARE(asked.size(), 1);
    QCOMPARE(chipBytes(socketChip()), QByteArray(256, char(0xFF)));
}

void TestLargeChips::otherAdaptersAskNothing()
{
    for (const QByteArray &kind : {QByteArray("simulator"), QByteArray("simulator:ch341")}) {
        start(kind);
        SimChip &chip = choose(form().N24c021);
        fillChip(chip, patternBytes(256, 1));
        const QList<Question> asked = answerQuestions(QMessageBox::No, [&] { form().BitBtn6->click(); });
        QVERIFY2(asked.isEmpty(), kind.constData());
        QCOMPARE(chipBytes(chip), QByteArray(256, char(0xFF)));
        window_.reset();
    }
}


// The SPI memories have a menu of their own, a submenu per family, the entries named as the
// other menu items are; a flash sized by SFDP alone is kavlet-cli's.
void TestLargeChips::spiMenuGroupsTheSpiChipsByFamily()
{
    start("simulator:ch341");
    QMenu *spi = form().DeviceSpi1;
    QCOMPARE(spi->objectName(), QStringLiteral("DeviceSpi1"));
    QStringList families;
    for (QAction *family : spi->actions())
        families << family->menu()->title();
    QVERIFY2(families.contains(QStringLiteral("Winbond W25Q")), qPrintable(families.join(", ")));
    QVERIFY2(families.contains(QStringLiteral("Microchip 25xx")), qPrintable(families.join(", ")));
    QVERIFY(spi->findChild<QAction *>(QStringLiteral("Nw25q321")));
    QVERIFY(spi->findChild<QAction *>(QStringLiteral("N25lc10241")));
    // A 25xx part shows every name it is sold under, each maker's parts in a submenu.
    QCOMPARE(spi->findChild<QAction *>(QStringLiteral("N25lc640a1"))->text(), QStringLiteral("25LC640A / 25AA640A"));
    QVERIFY2(families.contains(QStringLiteral("onsemi CAT25")), qPrintable(families.join(", ")));
    // Parts sized by their SFDP table alone are there too.
    QVERIFY(spi->findChild<QAction *>(QStringLiteral("SpiFlash1")));
    QVERIFY(spi->findChild<QAction *>(QStringLiteral("Nmx25l3233f1")));
}

// A 4 MB flash read through the CH341A model's SPI side into the working file; the page view
// reaches its last page.
void TestLargeChips::readOfW25Q32OnTheCh341aSpiSide()
{
    start("simulator:ch341");
    const QByteArray pattern = patternBytes(4 << 20, 9);
    putInSocket(QStringLiteral("W25Q32"), pattern);
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nw25q321"))->trigger();
    QCOMPARE(form().Panel1->text(), QStringLiteral("W25Q32"));

    form().ReadBtn->click();

    QCOMPARE(window_->workFile(), pattern);
    QCOMPARE(form().hexedit2->text(), QStringLiteral("3FFFFF"));
    QCOMPARE(form().UpDown1->Max(), 16383);
    form().UpDown1->setPosition(16382);
    form().UpDown1->upButton()->click();
    QCOMPARE(form().HexGrid2->Cells(0, 15), QStringLiteral("3FFFF0"));
    QCOMPARE(form().HexGrid1->Cells(15, 15), hexText(uint8_t(pattern[(4 << 20) - 1]), 2));
}

// A chip over 16 MB: every address the window shows has the eight digits of a 4-byte address,
// the page view's row labels and the Offset field whole in their places.
void TestLargeChips::readOfW25Q256ShowsEightDigits()
{
    start("simulator:ch341");
    const QByteArray pattern = patternBytes(32 << 20, 4);
    putInSocket(QStringLiteral("W25Q256"), pattern);
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nw25q2561"))->trigger();
    QCOMPARE(form().Panel1->text(), QStringLiteral("W25Q256"));

    form().ReadBtn->click();

    QCOMPARE(window_->workFile(), pattern);
    QCOMPARE(form().hexedit2->text(), QStringLiteral("01FFFFFF"));
    QCOMPARE(form().UpDown1->Max(), 131071);
    form().UpDown1->setPosition(65535);
    form().UpDown1->upButton()->click();
    form().HexGrid1->setCurrentCell(2, 4);
    QCOMPARE(form().HexGrid2->Cells(0, 0), QStringLiteral("01000000"));
    QCOMPARE(form().HexGrid2->Cells(0, 15), QStringLiteral("010000F0"));
    QCOMPARE(form().hexedit1->text(), QStringLiteral("01000024"));
    QCOMPARE(form().HexGrid1->Cells(4, 2), hexText(uint8_t(pattern[0x1000024]), 2));
    // Each whole, and clear of what stands beside it.
    QVERIFY(form().HexGrid2->columnWidth(0) >= AddressFields::cellWidth(form().HexGrid2, QStringLiteral("01FFFFF0")));
    QVERIFY(form().HexGrid2->x() >= 0);
    QVERIFY(form().HexGrid2->geometry().right() < form().HexGrid1->x());
    for (QLineEdit *field : {form().hexedit1, form().hexedit2})
        QVERIFY(field->width() >= AddressFields::lineEditWidth(field, QStringLiteral("01FFFFFF")));
    QVERIFY(form().numedit3->width() >= AddressFields::lineEditWidth(form().numedit3, QStringLiteral("33554431")));
    QVERIFY(form().Edit1->width() >= AddressFields::lineEditWidth(form().Edit1, QStringLiteral("131071")));
    QVERIFY(form().hexedit2->geometry().left() > form().Label2->geometry().right());
    QVERIFY(form().hexedit2->geometry().right() < form().Label3->geometry().left());
    QVERIFY(form().numedit3->geometry().right() < form().hexedit1->geometry().left());
}

// On a fast adapter the meter and the Address and Data fields change once a frame, not once a
// byte; each change shows one byte's address with its data, and every pass ends showing its
// last byte.
void TestLargeChips::displaysFollowAtTheScreensPace()
{
    start("simulator:ch341");
    const int size = 4 << 20;
    const QByteArray pattern = patternBytes(size, 5);
    putInSocket(QStringLiteral("W25Q32"), pattern);
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nw25q321"))->trigger();
    int addressChanges = 0;
    int percentChanges = 0;
    QStringList mismatches;
    connect(form().hexedit2, &QLineEdit::textChanged, this, [&] { ++addressChanges; });
    const QMetaObject::Connection dataWatch =
        connect(form().hexedit3, &QLineEdit::textChanged, this, [&](const QString &data) {
            const int address = form().hexedit2->text().toInt(nullptr, 16);
            if (data != hexText(uint8_t(pattern[address]), 2))
                mismatches << form().hexedit2->text() + QLatin1Char(':') + data;
        });
    int lastPercent = form().Meter1->Percent();
    QTimer percentWatch;
    connect(&percentWatch, &QTimer::timeout, this, [&] {
        if (form().Meter1->Percent() != lastPercent)
            ++percentChanges;
        lastPercent = form().Meter1->Percent();
    });
    percentWatch.start(0);

    form().ReadBtn->click();

    QCOMPARE(window_->workFile(), pattern);
    // Byte by byte, 4194304 changes; a frame is 16 ms.
    QVERIFY2(addressChanges < size / 1000, qPrintable(QString::number(addressChanges)));
    QVERIFY(addressChanges > 0);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.mid(0, 5).join(QLatin1Char(' '))));
    QVERIFY(percentChanges > 0);
    QCOMPARE(form().hexedit2->text(), QStringLiteral("3FFFFF"));
    QCOMPARE(form().hexedit3->text(), hexText(uint8_t(pattern[size - 1]), 2));
    QCOMPARE(form().Meter1->Percent(), 100);

    // The change's passes (backup, erase, read-back) end the same way.
    disconnect(dataWatch);
    const QByteArray erased(size, '\xFF');
    addressChanges = 0;
    answerQuestions(QMessageBox::Yes, [&] { form().BitBtn2->click(); });

    QCOMPARE(window_->workFile(), erased);
    QVERIFY2(addressChanges < size / 1000, qPrintable(QString::number(addressChanges)));
    QCOMPARE(form().hexedit2->text(), QStringLiteral("3FFFFF"));
    QCOMPARE(form().hexedit3->text(), QStringLiteral("FF"));
}

// The status line says what a change erased and wrote, as kavlet-cli does: an erase of a full
// flash once went by with nothing said, and kavlet-cli's said "every page already held FF".
void TestLargeChips::eraseOfAFullFlashSaysWhatWasErased()
{
    start("simulator:ch341");
    putInSocket(QStringLiteral("W25Q32"), patternBytes(4 << 20, 5));
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nw25q321"))->trigger();

    form().BitBtn2->click();

    const QLabel *status = form().findChild<QLabel *>(QStringLiteral("BackupStatus"));
    QVERIFY(status);
    const QString said = QStringLiteral("Erased the whole chip (4194304 bytes) and wrote 0 of 16384 pages (the erase "
                                        "left every page FF); verified 4194304 bytes. Backup: W25Q32-");
    QVERIFY2(status->text().startsWith(said), qPrintable(status->text()));
    QVERIFY2(status->toolTip().contains(QStringLiteral("Backup in '")), qPrintable(status->toolTip()));
    QCOMPARE(window_->workFile(), QByteArray(4 << 20, char(0xFF)));

    // Nothing left to erase says so; chosen as spi-flash, the chip's backup is still a
    // W25Q32's (it was once a spi-flash's, which kavlet-cli refused to put back on a W25Q32).
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("SpiFlash1"))->trigger();
    form().BitBtn2->click();
    QVERIFY2(status->text().startsWith(QStringLiteral("Wrote 0 of 16384 pages (every page already held FF); "
                                                      "verified 4194304 bytes. Backup: W25Q32-")),
             qPrintable(status->text()));
}

// spi-flash takes its size from the chip when chosen; a chip of another size put in later is
// refused before anything is read.
void TestLargeChips::anyFlashIsSizedByTheChipWhenChosen()
{
    start("simulator:ch341");
    const QRect designed = form().hexedit2->geometry();
    const std::pair<QRect, QRect> labelsDesigned{form().Label2->geometry(), form().Label3->geometry()};
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("SpiFlash1"))->trigger();
    QCOMPARE(form().Panel1->text(), QStringLiteral("spi-flash"));
    const QString widest = AddressFields::widestText(form().hexedit2->fontMetrics(), 0x3FFFFF, 6);
    QVERIFY(form().hexedit2->width() >= AddressFields::lineEditWidth(form().hexedit2, widest));
    QVERIFY(form().hexedit2->geometry().left() > form().Label2->geometry().right());
    QVERIFY(form().hexedit2->geometry().right() < form().Label3->geometry().left());
    // The labels and the Data field made room, each whole and inside the group.
    QVERIFY(form().Label2->geometry().left() > form().hexedit4->geometry().right());
    QVERIFY(form().Label3->width() >= form().Label3->sizeHint().width());
    QVERIFY(form().hexedit3->geometry().left() > form().Label3->geometry().right());
    QVERIFY(form().GroupBox2->contentsRect().contains(form().hexedit3->geometry()));

    form().ReadBtn->click();
    QCOMPARE(window_->workFile().size(), 4 << 20);
    QCOMPARE(form().hexedit2->text(), QStringLiteral("3FFFFF"));

    const QByteArray before = window_->workFile();
    form().simulatedSocket().place(*DeviceCatalogue::findByName("M25P20"));
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().ReadBtn->click(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("262144 bytes, not the 4194304")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("choose it again")), qPrintable(boxes[0].text));
    QCOMPARE(window_->workFile(), before);
    form().N24c021->trigger();
    QCOMPARE(form().hexedit2->geometry(), designed);
    QCOMPARE(form().Label2->geometry(), labelsDesigned.first);
    QCOMPARE(form().Label3->geometry(), labelsDesigned.second);
}

void TestLargeChips::anyFlashNeedsAnAdapterWithASpiSide()
{
    start("simulator");
    form().N24c021->trigger();
    const QList<CaughtBox> boxes = catchMessageBoxes(
        [&] { form().DeviceSpi1->findChild<QAction *>(QStringLiteral("SpiFlash1"))->trigger(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("SPI")), qPrintable(boxes[0].text));
    QCOMPARE(form().Panel1->text(), QStringLiteral("24C02"));
    QVERIFY(form().simulatedSocket().adapter()->chip());
}

void TestLargeChips::protectedFlashIsChangedOnlyWhenTheUserLiftsIt_data()
{
    QTest::addColumn<bool>("lift");
    QTest::newRow("No") << false;
    QTest::newRow("Yes") << true;
}

// BP0 and BP1 protect the whole M25P20: Write asks before anything is read; No leaves chip,
// register and backups alone, Yes writes it and puts the register back.
void TestLargeChips::protectedFlashIsChangedOnlyWhenTheUserLiftsIt()
{
    QFETCH(bool, lift);
    start("simulator:ch341");
    const QString data = home_->filePath(QStringLiteral("data/kavlet/"));
    QDir().mkpath(data);
    QFile status(data + QStringLiteral("M25P20.status"));
    QVERIFY(status.open(QIODevice::WriteOnly));
    status.write("0C\n");
    status.close();
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nm25p201"))->trigger();
    const QByteArray image = patternBytes(256 << 10, 4);
    window_->setImage(image);
    form().ShowImage();

    const QList<Question> asked = answerQuestions(lift ? QMessageBox::Yes : QMessageBox::No,
                                                  [&] { form().Writebtn->click(); });

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Protected chip"));
    QVERIFY2(asked[0].text.startsWith(QStringLiteral("The M25P20 refuses changes: block protection is on")),
             qPrintable(asked[0].text));
    QVERIFY2(!asked[0].text.contains(QStringLiteral("--unprotect")), qPrintable(asked[0].text));
    QFile chip(data + QStringLiteral("M25P20.bin"));
    QVERIFY(status.open(QIODevice::ReadOnly));
    QCOMPARE(status.readAll(), QByteArray("0C\n"));
    QVERIFY(form().Writebtn->isEnabled());
    if (lift) {
        QVERIFY(chip.open(QIODevice::ReadOnly));
        QCOMPARE(chip.readAll(), image);
        QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
        QVERIFY(QDir(data + QStringLiteral("backups")).entryList(QDir::Files).size() == 1);
    } else {
        QVERIFY(!chip.exists() || (chip.open(QIODevice::ReadOnly) && chip.readAll() == QByteArray(256 << 10, '\xFF')));
        QCOMPARE(form().Meter1->Caption(), QStringLiteral("Nothing was changed"));
        QVERIFY(QDir(data + QStringLiteral("backups")).entryList(QDir::Files).isEmpty());
        QCOMPARE(window_->workFile(), image);
    }
}

// An SST26VF064B comes up with every block locked by its Block Protection Register: Write asks
// with what locks it, and Yes writes it through ULBPR.
void TestLargeChips::lockedSst26IsWrittenOnceTheUserLiftsItsLocks()
{
    start("simulator:ch341", "Socket=SST26VF064B\n");
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nsst26vf064b1"))->trigger();
    const QByteArray image = patternBytes(8 << 20, 5);
    window_->setImage(image);
    form().ShowImage();

    const QList<Question> asked = answerQuestions(QMessageBox::Yes, [&] { form().Writebtn->click(); });

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Protected chip"));
    QVERIFY2(asked[0].text.startsWith(QStringLiteral("The SST26VF064B refuses changes: its Block Protection Register")),
             qPrintable(asked[0].text));
    QVERIFY2(!asked[0].text.contains(QStringLiteral("status register")), qPrintable(asked[0].text));
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
    QFile chip(home_->filePath(QStringLiteral("data/kavlet/SST26VF064B.bin")));
    QVERIFY(chip.open(QIODevice::ReadOnly));
    QCOMPARE(chip.readAll(), image);
}

// A 25LC1024 in the socket (Socket= in Kavlet.INI) with a 25LC640A chosen: Read and Write are
// refused with what reading shows; the working file, the chip and the backups stay as they were.
void TestLargeChips::wrong25xxPartIsRefusedBeforeAnythingIsRead()
{
    start("simulator:ch341", "Socket=25LC1024\n");
    const QString data = home_->filePath(QStringLiteral("data/kavlet/"));
    QDir().mkpath(data);
    const QByteArray held = patternBytes(128 << 10, 6);
    QFile chip(data + QStringLiteral("25LC1024.bin"));
    QVERIFY(chip.open(QIODevice::WriteOnly));
    chip.write(held);
    chip.close();
    QVERIFY2(status().contains(QStringLiteral("its SPI socket holds a 25LC1024")), qPrintable(status()));
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("N25lc640a1"))->trigger();
    QCOMPARE(form().Panel1->text(), QStringLiteral("25LC640A"));
    const QByteArray image = patternBytes(8192, 2);
    window_->setImage(image);
    form().ShowImage();

    for (QPushButton *button : {form().ReadBtn, form().Writebtn}) {
        const QList<CaughtBox> boxes = catchMessageBoxes([&] { button->click(); });
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains(QStringLiteral("the chip in the socket takes 3-byte addresses, a 25LC640A "
                                                       "takes 2; it reads like a 25LC1024")),
                 qPrintable(boxes[0].text));
        QCOMPARE(window_->workFile(), image);
    }
    QVERIFY(chip.open(QIODevice::ReadOnly));
    QCOMPARE(chip.readAll(), held);
    QVERIFY(!QDir(data + QStringLiteral("backups")).exists()
            || QDir(data + QStringLiteral("backups")).entryList(QDir::Files).isEmpty());
}

// An MX25L1605D in the socket with any SPI flash chosen: its ID is also the first MX25L1605's,
// which erases otherwise, so Write is refused before anything is read, naming both parts and
// what differs; chosen by name from the SPI menu, the same write goes.
void TestLargeChips::flashOfAnIdSeveralPartsShareIsWrittenOnlyOnceNamed()
{
    start("simulator:ch341", "Socket=MX25L1605D\n");
    const QString data = home_->filePath(QStringLiteral("data/kavlet/"));
    catchMessageBoxes([&] { form().DeviceSpi1->findChild<QAction *>(QStringLiteral("SpiFlash1"))->trigger(); });
    QCOMPARE(form().Panel1->text(), QStringLiteral("spi-flash"));
    const QByteArray image = patternBytes(2 << 20, 8);
    window_->setImage(image);
    form().ShowImage();

    QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Writebtn->click(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("as the MX25L1605D and the MX25L1605 do")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("the MX25L1605's 64 KB (D8h)")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("the SPI menu")), qPrintable(boxes[0].text));
    QFile chip(data + QStringLiteral("MX25L1605D.bin"));
    QVERIFY(!chip.exists() || (chip.open(QIODevice::ReadOnly) && chip.readAll() == QByteArray(2 << 20, '\xFF')));
    chip.close();
    QVERIFY(!QDir(data + QStringLiteral("backups")).exists()
            || QDir(data + QStringLiteral("backups")).entryList(QDir::Files).isEmpty());
    QVERIFY(form().Writebtn->isEnabled());

    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nmx25l1605d1"))->trigger();
    boxes = catchMessageBoxes([&] { form().Writebtn->click(); });
    QVERIFY(boxes.isEmpty());
    QVERIFY(chip.open(QIODevice::ReadOnly));
    QCOMPARE(chip.readAll(), image);
}

// Any SPI flash chosen with a chip of an ID several parts share: choosing it, which reaches the
// chip for its size, says in a box which parts it may be and what tells them apart or that they
// agree, and the status line keeps that in its tool tip; a Read Device of it says nothing new.
// Named from the menu, the chip is that part: the tool tip goes. Chosen again, it is said again,
// and after another adapter by the first Read Device.
void TestLargeChips::partsOfOneIdAreNamedWhenTheChipIsFirstReached_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("saying");
    QTest::addColumn<int>("size");
    QTest::newRow("they differ") << QStringLiteral("MX25L1605D") << QStringLiteral("Nmx25l1605d1")
                                 << QStringLiteral("as the MX25L1605D and the MX25L1605 do, and they differ in what a "
                                                   "change uses (erase: the MX25L1605D's 4 KB (20h), 64 KB (D8h), the "
                                                   "MX25L1605's 64 KB (D8h); protection:")
                                 << (2 << 20);
    QTest::newRow("they agree") << QStringLiteral("AT25DF081A") << QStringLiteral("Nat25df081a1")
                                << QStringLiteral("as the AT25DF081A and the AT26DF081A do; they agree on everything "
                                                  "a change uses: driven as the AT25DF081A")
                                << (1 << 20);
}

void TestLargeChips::partsOfOneIdAreNamedWhenTheChipIsFirstReached()
{
    QFETCH(QString, part);
    QFETCH(QString, menuItem);
    QFETCH(QString, saying);
    QFETCH(int, size);
    start("simulator:ch341", "Socket=" + part.toLatin1() + "\n");
    const QString adapter = status();
    const auto choose = [&](const QString &item) {
        return catchMessageBoxes([&] { form().DeviceSpi1->findChild<QAction *>(item)->trigger(); });
    };
    const auto read = [&] { return catchMessageBoxes([&] { form().ReadBtn->click(); }); };

    QList<CaughtBox> boxes = choose(QStringLiteral("SpiFlash1"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Several parts of one ID"));
    QCOMPARE(boxes[0].icon, QMessageBox::Information);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("The chip answers JEDEC ID ")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(saying), qPrintable(boxes[0].text));
    QVERIFY2(statusLabel()->toolTip().contains(saying), qPrintable(statusLabel()->toolTip()));
    QCOMPARE(status(), adapter);
    QVERIFY(read().isEmpty());
    QVERIFY2(statusLabel()->toolTip().contains(saying), qPrintable(statusLabel()->toolTip()));

    QVERIFY(choose(menuItem).isEmpty());
    QVERIFY(read().isEmpty());
    QVERIFY(statusLabel()->toolTip().isEmpty());
    QCOMPARE(choose(QStringLiteral("SpiFlash1")).size(), 1);

    form().LoadConfig();
    QVERIFY(statusLabel()->toolTip().isEmpty());
    boxes = read();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(saying), qPrintable(boxes[0].text));
    QCOMPARE(window_->workFile().size(), size);
}

// The CH347 with no clock asked finds its SPI clock on the chip, and the status line says which.
void TestLargeChips::readOfW25Q32OnTheCh347SaysTheClockItFound()
{
    start("simulator:ch347");
    const QByteArray pattern = patternBytes(4 << 20, 5);
    putInSocket(QStringLiteral("W25Q32"), pattern);
    form().DeviceSpi1->findChild<QAction *>(QStringLiteral("Nw25q321"))->trigger();

    form().ReadBtn->click();

    QCOMPARE(window_->workFile(), pattern);
    QVERIFY2(status().startsWith(QStringLiteral("Adapter: simulated CH347T, I2C at 100 kHz")), qPrintable(status()));
    QVERIFY2(status().endsWith(QStringLiteral("; SPI at 60 MHz, which reads as 468.75 kHz does")), qPrintable(status()));
}

QTEST_MAIN(TestLargeChips)
#include "tst_LargeChips.moc"
