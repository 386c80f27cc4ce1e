#include "DeviceOpsWindow.h"
#include "MessageBoxCatcher.h"

#include "ChipLock.h"
#include "DeviceVerifier.h"
#include "PortError.h"
#include "THexGrid.h"
#include "TALed.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>

// The device operations in the main window, end to end on the simulated adapter: choosing a
// type, read, write, fill and erase with what the window shows meanwhile, the lock, the meter
// timer, a second operation during one, and the verify after writing.
class TestDeviceOps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void choosingATypeSelectsItsRow_data();
    void choosingATypeSelectsItsRow();
    void readCopiesTheWholeDevice_data();
    void readCopiesTheWholeDevice();
    void operationsShowTheirPhasesLocked_data();
    void operationsShowTheirPhasesLocked();
    void fill00WritesEveryCellTwice();
    void writeSendsTheImageUpToTheDeviceSize_data();
    void writeSendsTheImageUpToTheDeviceSize();
    void writeWithoutImageSaysBufferEmpty();
    void meterClearsThreeSecondsAfterRead();
    void secondOperationCannotStartWhileOneRuns();
    void verifyReportsWhatTheDeviceDidNotTake_data();
    void verifyReportsWhatTheDeviceDidNotTake();
    void simulatedChipKeepsItsContentsAcrossRestarts();
    void operationWithoutAdapterTouchesNothing();
    void failureDuringAnOperationUnlocksTheWindow_data();
    void failureDuringAnOperationUnlocksTheWindow();
    void writeWithAnUnreadableImageLeavesTheChip();
    void readWhoseImageCannotBeKeptTouchesNothing();
    void focusReturnsToTheButtonAfterAnOperation();
    void socketFollowsTheChoiceWhenTheSimulatorComesBack();
    void changesKeepABackupAndSayWhere_data();
    void changesKeepABackupAndSayWhere();
    void imagesThatDoNotFitAreRefusedUntouched_data();
    void imagesThatDoNotFitAreRefusedUntouched();
    void aBackupThatCannotBeMadeStopsBeforeTheChip();
    void theChipIsReadFromItsFileBeforeEachOperation();
    void aChipAnotherKavletHoldsIsLeftAlone();
    void aWorkingFileLostDuringAWriteSaysTheChipWasWritten();

private:
    TMainForm &form() { return window_->form(); }
    QAction *menuItem(const QString &name) { return form().findChild<QAction *>(name); }
    QPushButton *button(const QString &name) { return form().findChild<QPushButton *>(name); }

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<DeviceOpsWindow> window_;
};

namespace {

const QColor blue(0, 0, 255);
const QColor red(255, 0, 0);

QString hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

std::vector<uint8_t> toVector(const QByteArray &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A frame is what goes between a start and the next start or stop.
struct Frame {
    std::vector<uint8_t> bytes;
    bool endsWithStop;
};

std::vector<Frame> framesOf(const std::vector<SimBusEvent> &events)
{
    std::vector<Frame> frames;
    for (const SimBusEvent &event : events) {
        if (event.kind == SimBusEvent::Kind::Start)
            frames.push_back({{}, false});
        else if (frames.empty())
            continue;
        else if (event.kind == SimBusEvent::Kind::Byte)
            frames.back().bytes.push_back(event.value);
        else
            frames.back().endsWithStop = true;
    }
    return frames;
}

// The data bytes of the byte writes: control byte for writing, address, data, stop.
std::vector<uint8_t> writtenData(const std::vector<SimBusEvent> &events)
{
    std::vector<uint8_t> data;
    for (const Frame &frame : framesOf(events))
        if (frame.endsWithStop && frame.bytes.size() == 3 && (frame.bytes[0] & 1) == 0)
            data.push_back(frame.bytes[2]);
    return data;
}

// Every control byte in the order it first went over the bus.
QList<int> controlBytes(const std::vector<SimBusEvent> &events)
{
    QList<int> list;
    for (const Frame &frame : framesOf(events))
        if (!frame.bytes.empty() && !list.contains(frame.bytes[0]))
            list << frame.bytes[0];
    return list;
}

QStringList backupsIn(const QString &home)
{
    QStringList found;
    QDirIterator files(home + QStringLiteral("/data/kavlet/backups"), QDir::Files);
    while (files.hasNext())
        found << files.next();
    return found;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool anyLockedPartReachable(const std::vector<OperationProbe::Pump> &pumps)
{
    for (const OperationProbe::Pump &pump : pumps)
        if (pump.editGroup || pump.lockedMenusAnyEnabled || pump.operationButtonsAnyEnabled ||
            !pump.aboutAndHelp)
            return true;
    return false;
}

} // namespace

void TestDeviceOps::initTestCase()
{
    // Some tests close the window; the test run goes on after it.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
}

void TestDeviceOps::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<DeviceOpsWindow>(folder_->path());
}

void TestDeviceOps::cleanup()
{
    window_.reset();
    folder_.reset();
}

void TestDeviceOps::choosingATypeSelectsItsRow_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("lastBlock");
    QTest::addColumn<int>("bytes");
    QTest::newRow("24C02") << "N24c021" << "24C02" << 1 << 0 << 256;
    QTest::newRow("24C04") << "N24c041" << "24C04" << 2 << 1 << 512;
    QTest::newRow("24C08") << "N24c081" << "24C08" << 3 << 3 << 1024;
    QTest::newRow("24C16") << "N24c161" << "24C16" << 4 << 7 << 2048;
    QTest::newRow("SDA3526") << "SDA35261" << "SDA3526" << 6 << 0 << 256;
    QTest::newRow("SDA3546") << "SDA35461" << "SDA3546" << 7 << 1 << 512;
    QTest::newRow("SDA3586") << "SDA35861" << "SDA3586" << 8 << 3 << 1024;
}

void TestDeviceOps::choosingATypeSelectsItsRow()
{
    QFETCH(QString, item);
    QFETCH(QString, name);
    QFETCH(int, deviceType);
    QFETCH(int, lastBlock);
    QFETCH(int, bytes);
    QVERIFY(!form().GroupBox2->isEnabled());
    QVERIFY(!form().ALed3->Value());

    // Another type first: the chosen row replaces it.
    menuItem(item == QLatin1String("N24c161") ? QStringLiteral("SDA35861") : QStringLiteral("N24c161"))->trigger();
    menuItem(item)->trigger();

    QCOMPARE(int(DeviceType), deviceType);
    QCOMPARE(int(LastBlock), lastBlock);
    QCOMPARE(form().Panel1->text(), name);
    QVERIFY(form().GroupBox2->isEnabled());
    QVERIFY(form().ALed3->Value());
    SimChip *chip = window_->adapter().chip();
    QVERIFY(chip);
    QCOMPARE(QString::fromLatin1(chip->name()), name);
    QCOMPARE(int(chip->size()), bytes);
    QVERIFY(!form().ImageLoaded);

    menuItem(item)->trigger();
    QCOMPARE(form().Panel1->text(), name);
    QCOMPARE(int(DeviceType), deviceType);
}

void TestDeviceOps::readCopiesTheWholeDevice_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QList<int>>("controls");
    QTest::newRow("24C02") << "N24c021" << QList<int>{0xA0, 0xA1};
    QTest::newRow("SDA3546") << "SDA35461" << QList<int>{0xA0, 0xA1, 0xA4, 0xA5};
    QTest::newRow("24C08") << "N24c081" << QList<int>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    QTest::newRow("SDA3586") << "SDA35861" << QList<int>{0xA0, 0xA1, 0xA4, 0xA5, 0xA8, 0xA9, 0xAC, 0xAD};
    QTest::newRow("24C16") << "N24c161"
                           << QList<int>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                         0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
}

void TestDeviceOps::readCopiesTheWholeDevice()
{
    QFETCH(QString, item);
    QFETCH(QList<int>, controls);
    SimChip &chip = window_->choose(menuItem(item));
    const int size = int(chip.size());
    const QByteArray contents = patternBytes(size);
    fillChip(chip, contents);
    window_->adapter().recorder().setEnabled(true);

    OperationProbe probe(form());
    probe.click(form().ReadBtn);

    QCOMPARE(window_->workFile(), contents);
    QCOMPARE(controlBytes(window_->adapter().recorder().events()), controls);
    QCOMPARE(int(probe.bytes.size()), size);
    for (int i = 0; i < size; ++i) {
        if (probe.bytes[i].address != hex(i, 4) || probe.bytes[i].percent != (i + 1) * 100 / size)
            QFAIL(qPrintable(QStringLiteral("byte %1 showed %2 at %3%").arg(i).arg(probe.bytes[i].address).arg(probe.bytes[i].percent)));
    }
    QCOMPARE(probe.bytes[0].percent, 0);
    QCOMPARE(probe.phases(), QStringList{QStringLiteral("Reading...")});
    QCOMPARE(form().hexedit2->text(), hex(size - 1, 4));
    QCOMPARE(form().hexedit3->text(), hex(uint8_t(contents.back()), 2));
    QCOMPARE(form().Meter1->Percent(), 100);
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
    QCOMPARE(form().Meter1->ForeColor(), blue);
    QCOMPARE(form().Panel1->text(), QString::fromLatin1(chip.name()));
    QVERIFY(form().ImageLoaded);
    QVERIFY(form().GroupBox1->isEnabled());
    QCOMPARE(form().HexGrid1->Cells(1, 0), hex(uint8_t(contents[1]), 2));
    QCOMPARE(form().HexGrid1->Cells(15, 15), hex(uint8_t(contents[255]), 2));
}

void TestDeviceOps::operationsShowTheirPhasesLocked_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("phases");
    QTest::addColumn<QByteArray>("after");
    const QByteArray image = patternBytes(256, 3);
    QTest::newRow("read") << "ReadBtn" << QStringList{"Reading..."} << patternBytes(256);
    QTest::newRow("write")
        << "Writebtn" << QStringList{"Backing up...", "Reading again...", "Erase...", "Writing...", "Reading..."} << image;
    QTest::newRow("erase") << "BitBtn2" << QStringList{"Backing up...", "Reading again...", "Erase...", "Reading..."}
                           << QByteArray(256, '\xFF');
    QTest::newRow("fill 00") << "BitBtn4" << QStringList{"Backing up...", "Reading again...", "Erase...", "Fill 00", "Reading..."}
                             << QByteArray(256, '\0');
    QTest::newRow("fill FF") << "BitBtn6" << QStringList{"Backing up...", "Reading again...", "Fill FF", "Reading..."}
                             << QByteArray(256, '\xFF');
}

void TestDeviceOps::operationsShowTheirPhasesLocked()
{
    QFETCH(QString, button);
    QFETCH(QStringList, phases);
    QFETCH(QByteArray, after);
    SimChip &chip = window_->choose(form().SDA35261);
    fillChip(chip, patternBytes(256));
    window_->setImage(patternBytes(256, 3));
    form().Meter1->setForeColor(QColor(0, 255, 0));

    OperationProbe probe(form());
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { probe.click(this->button(button)); });

    QVERIFY(boxes.isEmpty());
    QCOMPARE(probe.phases(), phases);
    for (const QString &status : phases) {
        const std::vector<OperationProbe::Byte> bytes = probe.phase(status);
        QCOMPARE(int(bytes.size()), 256);
        QCOMPARE(bytes.back().address, QStringLiteral("00FF"));
        QCOMPARE(bytes.back().percent, 100);
        const bool reads = status == QLatin1String("Reading...") || status == QLatin1String("Backing up...")
                           || status == QLatin1String("Reading again...");
        const QColor colour = reads ? blue : red;
        for (const OperationProbe::Byte &byte : bytes)
            QCOMPARE(byte.colour, colour);
    }
    QVERIFY(!probe.pumps.empty());
    QVERIFY2(!anyLockedPartReachable(probe.pumps), "a locked part was usable during the operation");

    QCOMPARE(chipBytes(chip), after);
    QCOMPARE(window_->workFile(), after);
    QCOMPARE(form().Panel1->text(), QStringLiteral("SDA3526"));
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
    QCOMPARE(form().Meter1->ForeColor(), blue);
    QVERIFY(form().GroupBox1->isEnabled());
    for (int i = 0; i < 4; ++i)
        QVERIFY(form().MainMenu1->actions()[i]->isEnabled());
    for (QPushButton *b : {form().ReadBtn, form().Writebtn, form().BitBtn2, form().BitBtn4, form().BitBtn6})
        QVERIFY(b->isEnabled());
    QCOMPARE(form().HexGrid1->Cells(0, 0), hex(uint8_t(after[0]), 2));
}

void TestDeviceOps::fill00WritesEveryCellTwice()
{
    SimChip &chip = window_->choose(form().N24c021);
    fillChip(chip, patternBytes(256));
    window_->adapter().recorder().setEnabled(true);

    OperationProbe probe(form());
    probe.click(form().BitBtn4);

    std::vector<uint8_t> expected(256, 0xFF);
    expected.resize(512, 0x00);
    QCOMPARE(writtenData(window_->adapter().recorder().events()), expected);
    QCOMPARE(int(probe.phase(QStringLiteral("Reading...")).size()), 256);
    QCOMPARE(chipBytes(chip), QByteArray(256, '\0'));
    QCOMPARE(window_->workFile(), QByteArray(256, '\0'));
}

void TestDeviceOps::writeSendsTheImageUpToTheDeviceSize_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("lastAddress");
    QTest::addColumn<int>("lastPercent");
    QTest::newRow("24C02, shorter image") << "N24c021" << 100 << "0063" << 39;
    QTest::newRow("24C02, same size") << "N24c021" << 256 << "00FF" << 100;
    QTest::newRow("SDA3586, every block") << "SDA35861" << 1024 << "03FF" << 100;
}

void TestDeviceOps::writeSendsTheImageUpToTheDeviceSize()
{
    QFETCH(QString, item);
    QFETCH(int, imageSize);
    QFETCH(QString, lastAddress);
    QFETCH(int, lastPercent);
    SimChip &chip = window_->choose(menuItem(item));
    const int size = int(chip.size());
    fillChip(chip, patternBytes(size, 9));
    const QByteArray image = patternBytes(imageSize, 1);
    window_->setImage(image);

    OperationProbe probe(form());
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { probe.click(form().Writebtn); });

    QVERIFY(boxes.isEmpty());
    QByteArray expected = image.left(size);
    expected.append(QByteArray(size - expected.size(), '\xFF'));
    QCOMPARE(chipBytes(chip), expected);
    QCOMPARE(window_->workFile(), expected);
    const std::vector<OperationProbe::Byte> writing = probe.phase(QStringLiteral("Writing..."));
    QCOMPARE(int(writing.size()), std::min(imageSize, size));
    QCOMPARE(writing.back().address, lastAddress);
    QCOMPARE(writing.back().percent, lastPercent);
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
    QVERIFY(form().ImageLoaded);
}

void TestDeviceOps::writeWithoutImageSaysBufferEmpty()
{
    SimChip &chip = window_->choose(form().SDA35261);
    fillChip(chip, patternBytes(256));
    form().Meter1->setCaption(QStringLiteral("Operation completed"));
    form().Meter1->setPercent(100);
    window_->adapter().recorder().setEnabled(true);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Writebtn->click(); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes[0].text, QStringLiteral("Buffer empty"));
    // What is missing and the two ways to get it.
    QVERIFY2(boxes[0].informativeText.contains(QStringLiteral("no image to write"))
                 && boxes[0].informativeText.contains(QStringLiteral("Read Device"))
                 && boxes[0].informativeText.contains(QStringLiteral("File > Load")),
             qPrintable(boxes[0].informativeText));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].parent, static_cast<QWidget *>(&form()));
    QCOMPARE(int(boxes[0].buttons), int(QMessageBox::Ok));
    QVERIFY(window_->adapter().recorder().accesses().empty());
    QCOMPARE(chipBytes(chip), patternBytes(256));
    QCOMPARE(form().Panel1->text(), QStringLiteral("SDA3526"));
    QCOMPARE(form().Meter1->Caption(), QString());
    QCOMPARE(form().Meter1->Percent(), 0);
    QVERIFY(form().MainMenu1->actions()[0]->isEnabled());
    QVERIFY(!form().ImageLoaded);
}

void TestDeviceOps::meterClearsThreeSecondsAfterRead()
{
    window_->choose(form().SDA35261);
    form().ReadBtn->click();
    QElapsedTimer sinceRead;
    sinceRead.start();
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation completed"));
    QCOMPARE(form().Meter1->Percent(), 100);
    QVERIFY(form().Timer1->isActive());

    QTRY_VERIFY_WITH_TIMEOUT(form().Meter1->Caption().isEmpty(), 5000);
    QVERIFY2(sinceRead.elapsed() >= 2900, qPrintable(QString::number(sinceRead.elapsed())));
    QCOMPARE(form().Meter1->Percent(), 0);
    QVERIFY(!form().Timer1->isActive());
}

void TestDeviceOps::secondOperationCannotStartWhileOneRuns()
{
    SimChip &chip = window_->choose(form().SDA35261);
    fillChip(chip, patternBytes(256));
    window_->setImage(patternBytes(256, 5));
    window_->adapter().recorder().setEnabled(true);

    OperationProbe probe(form());
    probe.at(100, [this] {
        for (QPushButton *b : {form().Writebtn, form().BitBtn2, form().BitBtn4, form().BitBtn6, form().ReadBtn}) {
            QTest::mouseClick(b, Qt::LeftButton);
            QTest::keyClick(b, Qt::Key_Space);
            b->click();
        }
    });
    probe.click(form().ReadBtn);

    QCOMPARE(probe.phases(), QStringList{QStringLiteral("Reading...")});
    QCOMPARE(int(probe.bytes.size()), 256);
    QVERIFY(writtenData(window_->adapter().recorder().events()).empty());
    QCOMPARE(window_->workFile(), patternBytes(256));
    QVERIFY(form().ReadBtn->isEnabled());
}

void TestDeviceOps::verifyReportsWhatTheDeviceDidNotTake_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("chipInSocket"); // "" empty socket, "chosen" the chosen type's
    QTest::addColumn<bool>("writeProtected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("write, no chip") << "SDA35261" << "" << false << "Writebtn" << patternBytes(256, 4);
    QTest::newRow("fill 00, no chip") << "SDA35261" << "" << false << "BitBtn4" << QByteArray(256, '\0');
    QTest::newRow("write, 24C chip under SDA3546")
        << "SDA35461" << "24C04" << false << "Writebtn" << patternBytes(300, 4);
    QTest::newRow("erase, write-protected chip") << "SDA35261" << "chosen" << true << "BitBtn2" << QByteArray(256, '\xFF');
}

void TestDeviceOps::verifyReportsWhatTheDeviceDidNotTake()
{
    QFETCH(QString, item);
    QFETCH(QString, chipInSocket);
    QFETCH(bool, writeProtected);
    QFETCH(QString, button);
    QFETCH(QByteArray, sent);
    SimChip &chosen = window_->choose(menuItem(item));
    const int size = int(chosen.size());
    fillChip(chosen, QByteArray(size, '\0'));
    chosen.setWriteProtected(writeProtected);
    if (chipInSocket.isEmpty())
        window_->adapter().removeChip();
    else if (chipInSocket != QLatin1String("chosen"))
        window_->adapter().insertChip(chipInSocket.toStdString());
    const bool isWrite = button == QLatin1String("Writebtn");
    const QByteArray image = patternBytes(size, 8);
    window_->setImage(isWrite ? sent : image);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { this->button(button)->click(); });

    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Verify failed"));
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Kavlet"));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QVERIFY(form().GroupBox1->isEnabled());
    QVERIFY(form().MainMenu1->actions()[1]->isEnabled());
    QVERIFY(form().Writebtn->isEnabled());
    if (isWrite) {
        QCOMPARE(window_->workFile(), sent);
        QCOMPARE(form().HexGrid1->Cells(0, 0), hex(uint8_t(sent[0]), 2));
    }
    const QByteArray afterOperation = window_->workFile();

    // A second read shows what the device holds; the message must describe that.
    catchMessageBoxes([&] { form().ReadBtn->click(); });
    const QByteArray held = window_->workFile();
    if (!isWrite)
        QCOMPARE(afterOperation, held);
    std::vector<uint8_t> expected = toVector(sent);
    if (isWrite)
        expected = DeviceVerifier::expectedAfterWrite(expected, uint32_t(size));
    const VerifyResult result = DeviceVerifier::compare(expected, toVector(held));
    QVERIFY(!result.ok());
    // The backup is named after the message; a chip that kept all it held says so.
    const QStringList lines = boxes[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[1].contains(QRegularExpression(QStringLiteral("^Backup in '.*/data/kavlet/backups/.*\\.bin'\\.$"))),
             qPrintable(lines[1]));
    const QString kept = QStringLiteral("Verify failed: the %1 kept its old contents (it reads back as it was "
                                        "before), so nothing written stayed; ")
                             .arg(form().Panel1->text());
    if (writeProtected) {
        QCOMPARE(lines[0], kept + QStringLiteral("its WP (write-protect) pin may be held high."));
        return;
    }
    if (chipInSocket.isEmpty()) {
        QCOMPARE(lines[0], kept + QStringLiteral("no chip may be answering (it reads FF everywhere), or its WP "
                                                 "(write-protect) pin is held high."));
        return;
    }
    QCOMPARE(lines[0], QString::fromStdString(DeviceVerifier::message(result)));
    QVERIFY(lines[0].contains(QRegularExpression(
        QStringLiteral("^Verify failed: \\d+ bytes? differs?, first at [0-9A-F]{4}: wrote [0-9A-F]{2}, read [0-9A-F]{2}\\.$"))));
}

void TestDeviceOps::simulatedChipKeepsItsContentsAcrossRestarts()
{
    SimChip &chip = window_->choose(form().SDA35861);
    const QByteArray image = patternBytes(1024, 6);
    window_->setImage(image);
    form().Writebtn->click();
    QCOMPARE(chipBytes(chip), image);

    window_.reset();
    window_ = std::make_unique<DeviceOpsWindow>(folder_->path());
    QCOMPARE(chipBytes(window_->choose(form().SDA35861)), image);
}

QTEST_MAIN(TestDeviceOps)
// With no adapter installed (a forced port that failed), an operation is refused before it
// locks the window or empties the working file.
void TestDeviceOps::operationWithoutAdapterTouchesNothing()
{
    window_->choose(form().N24c021);
    const QByteArray image = patternBytes(300);
    window_->setImage(image);
    PortIO.setBackend(nullptr);

    QVERIFY_THROWS_EXCEPTION(PortError, form().ReadBtnClick(form().ReadBtn));
    QVERIFY_THROWS_EXCEPTION(PortError, form().WriteBtnClick(form().Writebtn));
    QVERIFY_THROWS_EXCEPTION(PortError, form().BitBtn2Click(form().BitBtn2));
    QVERIFY_THROWS_EXCEPTION(PortError, form().BitBtn4Click(form().BitBtn4));
    QVERIFY_THROWS_EXCEPTION(PortError, form().BitBtn6Click(form().BitBtn6));
    QCOMPARE(form().Panel1->text(), QStringLiteral("24C02"));
    for (int entry = 0; entry < 4; ++entry)
        QVERIFY(form().MainMenu1->actions()[entry]->isEnabled());
    QVERIFY(form().ReadBtn->isEnabled());
    form().WorkFile.seek(0);
    QCOMPARE(form().WorkFile.readToEnd(), toVector(image));
}

void TestDeviceOps::failureDuringAnOperationUnlocksTheWindow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("failAt"); // bytes shown before the adapter goes
    QTest::addColumn<QString>("changed"); // what the message says of the chip, "" when not changed
    // The changes read the chip for their backup first, then again to confirm it: 2 x 256 bytes.
    QTest::newRow("read") << "ReadBtn" << 100 << "";
    QTest::newRow("fill 00, in its fill")
        << "BitBtn4" << 512 + 300 << "Filling 00 stopped at 00XX: the chip was left partly changed \\(0000 to 00XX "
                                     "may hold 00, 00XX to 00FF FF \\(erased\\)\\)";
    QTest::newRow("write, in its write")
        << "Writebtn" << 512 + 260 << "Writing stopped at 00XX: the chip was left partly changed \\(0000 to 00XX "
                                      "may hold the new image, 00XX to 00FF FF \\(erased\\)\\)";
    QTest::newRow("erase") << "BitBtn2" << 512 + 10 << "Erasing stopped at 00XX: the chip was left partly changed "
                                                      "\\(0000 to 00XX may hold FF \\(erased\\), 00XX to 00FF what "
                                                      "it held before\\)";
}

// An adapter that goes away half way (a cable pulled) ends the operation with the window
// usable, the status panel and the image as they were, and the simulated chip kept as left.
void TestDeviceOps::failureDuringAnOperationUnlocksTheWindow()
{
    QFETCH(QString, button);
    QFETCH(int, failAt);
    QFETCH(QString, changed);
    SimChip &chip = window_->choose(form().SDA35261);
    fillChip(chip, patternBytes(256));
    const QByteArray image = patternBytes(256, 9);
    window_->setImage(image);
    form().ShowImage();
    const std::shared_ptr<PortBackend> adapter = PortIO.backend();

    OperationProbe probe(form());
    probe.at(failAt, [] { PortIO.setBackend(nullptr); });
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { probe.click(this->button(button)); });
    PortIO.setBackend(adapter);

    QCOMPARE(boxes.size(), 1);
    QString pattern = changed.isEmpty()
        ? QStringLiteral("^no port adapter is set up\\.$")
        : QStringLiteral("^no port adapter is set up\\. %1; what it held before is in '.*/backups/SDA3526-.*\\.bin'$")
              .arg(changed);
    pattern.replace(QStringLiteral("XX"), QStringLiteral("[0-9A-F]{2}"));
    QVERIFY2(boxes[0].text.contains(QRegularExpression(pattern)), qPrintable(boxes[0].text));
    for (int entry = 0; entry < 4; ++entry)
        QVERIFY(form().MainMenu1->actions()[entry]->isEnabled());
    QVERIFY(form().GroupBox1->isEnabled());
    QVERIFY(this->button(button)->isEnabled());
    QCOMPARE(form().Panel1->text(), QStringLiteral("SDA3526"));
    QCOMPARE(form().Meter1->Caption(), QStringLiteral("Operation failed"));
    QCOMPARE(window_->workFile(), image);
    QCOMPARE(form().HexGrid1->Cells(0, 0), hex(uint8_t(image[0]), 2));
    QFile kept(folder_->path() + QStringLiteral("/data/kavlet/SDA3526.bin"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), chipBytes(chip));
    QCOMPARE(chipBytes(chip) != patternBytes(256), !changed.isEmpty());
}

// The image is read before the erase: an image that cannot be read stops the write before the
// chip is touched or the window locked.
void TestDeviceOps::writeWithAnUnreadableImageLeavesTheChip()
{
    SimChip &chip = window_->choose(form().SDA35261);
    fillChip(chip, patternBytes(256));
    window_->setImage(patternBytes(256, 3));
    form().WorkFile.close();
    window_->adapter().recorder().setEnabled(true);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Writebtn->click(); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("File not open."));
    QVERIFY(window_->adapter().recorder().accesses().empty());
    QCOMPARE(chipBytes(chip), patternBytes(256));
    QCOMPARE(form().Panel1->text(), QStringLiteral("SDA3526"));
    for (int entry = 0; entry < 4; ++entry)
        QVERIFY(form().MainMenu1->actions()[entry]->isEnabled());
    QVERIFY(form().Writebtn->isEnabled());
}

// A working file that cannot be written shows before the read starts; the window stays usable.
void TestDeviceOps::readWhoseImageCannotBeKeptTouchesNothing()
{
    window_->choose(form().SDA35261);
    QDir().mkdir(folder_->path() + QStringLiteral("/Tempor.tmp"));
    window_->adapter().recorder().setEnabled(true);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().ReadBtn->click(); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("cannot write 'Tempor.tmp': Is a directory."));
    QVERIFY(window_->adapter().recorder().accesses().empty());
    for (int entry = 0; entry < 4; ++entry)
        QVERIFY(form().MainMenu1->actions()[entry]->isEnabled());
    QVERIFY2(!form().GroupBox1->isEnabled(), "no image to edit");
    QCOMPARE(form().Panel1->text(), QStringLiteral("SDA3526"));
    QVERIFY(form().ReadBtn->isEnabled());
}

// While the operation runs its button is disabled and the focus moves on; afterwards it comes
// back, instead of resting in the display-only Port field with its text selected.
void TestDeviceOps::focusReturnsToTheButtonAfterAnOperation()
{
    window_->choose(form().SDA35261);
    form().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form()));
    form().ReadBtn->setFocus();
    QTest::keyClick(form().ReadBtn, Qt::Key_Space);
    QVERIFY(form().ImageLoaded);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form().ReadBtn));
    QCOMPARE(form().hexedit4->selectedText(), QString());
}

// When the configuration brings the simulator back, its socket holds the type last chosen.
void TestDeviceOps::socketFollowsTheChoiceWhenTheSimulatorComesBack()
{
    window_->choose(form().N24c041);
    window_->adapter().removeChip();
    form().LoadConfig();
    QVERIFY(window_->adapter().chip());
    QCOMPARE(window_->adapter().chip()->name(), "24C04");
}

// Write, Erase and Fill keep what the chip held first, as kavlet-cli does, and the status line
// says where it went.
void TestDeviceOps::changesKeepABackupAndSayWhere_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("write") << "Writebtn" << patternBytes(256, 3);
    QTest::newRow("erase") << "BitBtn2" << QByteArray(256, '\xFF');
    QTest::newRow("fill 00") << "BitBtn4" << QByteArray(256, '\0');
    QTest::newRow("fill FF") << "BitBtn6" << QByteArray(256, '\xFF');
}

void TestDeviceOps::changesKeepABackupAndSayWhere()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, after);
    SimChip &chip = window_->choose(form().N24c021);
    fillChip(chip, patternBytes(256, 1));
    window_->setImage(patternBytes(256, 3));

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { this->button(button)->click(); });

    QVERIFY(boxes.isEmpty());
    QCOMPARE(chipBytes(chip), after);
    const QStringList backups = backupsIn(folder_->path());
    QCOMPARE(backups.size(), 1);
    QCOMPARE(fileBytes(backups[0]), patternBytes(256, 1));
    const QLabel *status = form().findChild<QLabel *>(QStringLiteral("BackupStatus"));
    QCOMPARE(status->text(), QStringLiteral("Backup: ") + QFileInfo(backups[0]).fileName());
    QCOMPARE(status->toolTip(), QStringLiteral("Backup in '%1'").arg(backups[0]));
}

// An empty image, or one with bytes past the chip's end, is refused before the chip is touched;
// the working file keeps every byte. "Operation failed" stays while the error box is open.
void TestDeviceOps::imagesThatDoNotFitAreRefusedUntouched_data()
{
    QTest::addColumn<int>("imageSize");
    QTest::addColumn<QString>("problem");
    QTest::newRow("empty") << 0 << "is empty: nothing to write \\(to blank the chip use erase\\)";
    QTest::newRow("a HEX file reaching 0107")
        << 0x108 << "has 264 bytes; the 24C02 holds 256: nothing was written \\(the bytes from 0100 on have no "
                    "place on it\\)";
    QTest::newRow("100,000 bytes") << 100000 << "has 100000 bytes; the 24C02 holds 256: .*";
}

void TestDeviceOps::imagesThatDoNotFitAreRefusedUntouched()
{
    QFETCH(int, imageSize);
    QFETCH(QString, problem);
    SimChip &chip = window_->choose(form().N24c021);
    fillChip(chip, patternBytes(256, 1));
    const QByteArray image = patternBytes(imageSize, 2);
    window_->setImage(image);
    window_->adapter().recorder().setEnabled(true);

    QStringList captionsWhileOpen;
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            captionsWhileOpen << form().Meter1->Caption() + (form().Timer1->isActive() ? "+timer" : "");
    });
    watcher.start();
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Writebtn->click(); });

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QRegularExpression(QStringLiteral("^The image \\('.*Tempor\\.tmp'\\) ") + problem
                                                       + QStringLiteral("$"))),
             qPrintable(boxes[0].text));
    QVERIFY(window_->adapter().recorder().accesses().empty());
    QCOMPARE(chipBytes(chip), patternBytes(256, 1));
    QVERIFY(backupsIn(folder_->path()).isEmpty());
    QCOMPARE(window_->workFile(), image);
    QVERIFY(!captionsWhileOpen.isEmpty());
    for (const QString &caption : captionsWhileOpen)
        QCOMPARE(caption, QStringLiteral("Operation failed"));
    QVERIFY(form().Writebtn->isEnabled());
}

// Where no backup can be kept, the change stops before the chip is touched and says so.
void TestDeviceOps::aBackupThatCannotBeMadeStopsBeforeTheChip()
{
    SimChip &chip = window_->choose(form().N24c021);
    fillChip(chip, patternBytes(256, 1));
    window_->setImage(patternBytes(256, 3));
    QFile blocker(folder_->path() + QStringLiteral("/data/kavlet/backups"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window_->adapter().recorder().setEnabled(true);

    for (QPushButton *b : {form().Writebtn, form().BitBtn2, form().BitBtn4, form().BitBtn6}) {
        const QList<CaughtBox> boxes = catchMessageBoxes([&] { b->click(); });
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("cannot keep a backup in '")), qPrintable(boxes[0].text));
        QVERIFY2(boxes[0].text.contains(QStringLiteral("; the chip was not touched")), qPrintable(boxes[0].text));
        QVERIFY2(!boxes[0].text.contains(QStringLiteral(".part")), qPrintable(boxes[0].text));
    }
    QVERIFY(window_->adapter().recorder().accesses().empty());
    QCOMPARE(chipBytes(chip), patternBytes(256, 1));
    QCOMPARE(window_->workFile(), patternBytes(256, 3));
}

// Another process may have changed the simulated chip since the window last saw it.
void TestDeviceOps::theChipIsReadFromItsFileBeforeEachOperation()
{
    window_->choose(form().N24c021);
    form().ReadBtn->click();
    QCOMPARE(window_->workFile(), QByteArray(256, '\xFF'));

    QFile file(chipFile("24C02"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(patternBytes(256, 4));
    file.close();
    form().ReadBtn->click();
    QCOMPARE(window_->workFile(), patternBytes(256, 4));

    // A write backs up what the file held, not what the window last read.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(patternBytes(256, 5));
    file.close();
    window_->setImage(patternBytes(256, 6));
    form().Writebtn->click();
    QCOMPARE(fileBytes(backupsIn(folder_->path()).value(0)), patternBytes(256, 5));
    QCOMPARE(fileBytes(chipFile("24C02")), patternBytes(256, 6));
}

// While another Kavlet holds the chip, an operation waits a moment, then says so untouched.
void TestDeviceOps::aChipAnotherKavletHoldsIsLeftAlone()
{
    SimChip &chip = window_->choose(form().N24c021);
    fillChip(chip, patternBytes(256, 1));
    window_->setImage(patternBytes(256, 3));
    const ChipLock other({{chipFile("24C02").toStdString() + ".lock", "another"}}, {});
    window_->adapter().recorder().setEnabled(true);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Writebtn->click(); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("busy: another Kavlet is using the simulated 24C02 ('%1'); try again when "
                                           "it has finished (nothing was done)")
                                .arg(chipFile("24C02")));
    QVERIFY(window_->adapter().recorder().accesses().empty());
    QCOMPARE(chipBytes(chip), patternBytes(256, 1));
    QVERIFY(form().Writebtn->isEnabled());
}

// A working file that can no longer be written after the chip was: the message says the chip
// holds the image, rather than only asking for another folder.
void TestDeviceOps::aWorkingFileLostDuringAWriteSaysTheChipWasWritten()
{
    SimChip &chip = window_->choose(form().N24c021);
    fillChip(chip, patternBytes(256, 1));
    window_->setImage(patternBytes(256, 3));
    const QString workFile = folder_->path() + QStringLiteral("/Tempor.tmp");

    OperationProbe probe(form());
    probe.at(256 * 2 + 10, [&] {
        QFile::remove(workFile);
        QDir().mkdir(workFile);
    });
    const QList<CaughtBox> boxes = catchMessageBoxes([&] { probe.click(form().Writebtn); });

    QCOMPARE(chipBytes(chip), patternBytes(256, 3));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("The 24C02 was changed and checked, but what it holds could not "
                                                     "be kept in the working file: cannot write")),
             qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("Backup in '")), qPrintable(boxes[0].text));
    QVERIFY(form().Writebtn->isEnabled());
}

#include "tst_DeviceOps.moc"
