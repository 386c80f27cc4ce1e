#include "DeviceOpsWindow.h"
#include "FormInFolder.h"
#include "MessageBoxCatcher.h"
#include "SharedBusQuestion.h"

#include "KavletApplication.h"
#include "SimChip.h"
#include "THexGrid.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>
#include <memory>

// What the main window keeps and says around a change: an edited image is not lost to an erase
// or fill, and its messages name what the user knows (the loaded file, a simulated bus, the
// whole settings problem).
class TestWindowMessages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void editsAreKeptBesideTheBackup_data();
    void editsAreKeptBesideTheBackup();
    void aRefusedImageIsNamedByItsFile();
    void aSimulatedBusIsAskedAboutAsAModel();
    void theSettingsProblemShowsWhole();
    void aLineThatGrowsLaterStillLeavesTheControlsTheirRoom();

private:
    TMainForm &form() { return window_->form(); }
    // The window on an INI of its own, in the test's folder.
    void restartWith(const QByteArray &ini);
    QStringList backups() const;
    // The image shown from page 0, one cell changed and confirmed as the user does.
    void editFirstCell(const QByteArray &image, const QString &cell);
    // Empty when the adapter's line shows its text to the end; else how much room it lacks.
    static QString cutShort(const QLabel *status);

    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<DeviceOpsWindow> window_;
};

void TestWindowMessages::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
}

void TestWindowMessages::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    window_ = std::make_unique<DeviceOpsWindow>(folder_->path());
}

void TestWindowMessages::cleanup()
{
    window_.reset();
    folder_.reset();
}

void TestWindowMessages::restartWith(const QByteArray &ini)
{
    window_.reset();
    QDir().mkpath(folder_->path() + QStringLiteral("/config"));
    QFile file(folder_->path() + QStringLiteral("/config/Kavlet.INI"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();
    window_ = std::make_unique<DeviceOpsWindow>(folder_->path());
}

QStringList TestWindowMessages::backups() const
{
    QStringList found;
    QDirIterator files(folder_->path() + QStringLiteral("/data/kavlet/backups"), QDir::Files);
    while (files.hasNext())
        found << files.next();
    found.sort();
    return found;
}

void TestWindowMessages::editFirstCell(const QByteArray &image, const QString &cell)
{
    window_->setImage(image);
    form().ShowImage();
    form().HexGrid1->setCells(0, 0, cell);
    form().ConfirmBtn->click();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void TestWindowMessages::editsAreKeptBesideTheBackup_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<char>("chipAfter");
    QTest::addColumn<bool>("editedKept");
    QTest::newRow("Erase Device") << "BitBtn2" << "5A" << '\xFF' << true;
    QTest::newRow("Fill Device 00") << "BitBtn4" << "5A" << '\0' << true;
    QTest::newRow("Fill Device FF") << "BitBtn6" << "5A" << '\xFF' << true;
    // Confirming the bytes that were there is no edit.
    QTest::newRow("confirmed unchanged") << "BitBtn2" << "02" << '\xFF' << false;
}

void TestWindowMessages::editsAreKeptBesideTheBackup()
{
    QFETCH(QString, button);
    QFETCH(QString, cell);
    QFETCH(char, chipAfter);
    QFETCH(bool, editedKept);
    SimChip &chip = window_->choose(form().N24c021);
    fillChip(chip, patternBytes(256, 1));
    editFirstCell(patternBytes(256, 2), cell);
    QByteArray edited = patternBytes(256, 2);
    edited[0] = static_cast<char>(cell.toInt(nullptr, 16));

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().findChild<QPushButton *>(button)->click(); });

    QVERIFY(boxes.isEmpty());
    // The window does as always: the working file holds what the chip now holds.
    QCOMPARE(window_->workFile(), QByteArray(256, chipAfter));
    // The backup, then the edited image if one was kept.
    QStringList kept = backups();
    std::sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) { return a.size() < b.size(); });
    QCOMPARE(kept.size(), editedKept ? 2 : 1);
    QCOMPARE(bytesOf(kept[0]), patternBytes(256, 1));
    auto *status = form().findChild<QLabel *>(QStringLiteral("BackupStatus"));
    if (!editedKept) {
        QVERIFY2(!status->text().contains(QStringLiteral("edited")), qPrintable(status->text()));
        return;
    }
    const QString backupName = QFileInfo(kept[0]).completeBaseName();
    QCOMPARE(QFileInfo(kept[1]).fileName(), backupName + QStringLiteral("-edited.bin"));
    QCOMPARE(bytesOf(kept[1]), edited);
    QCOMPARE(status->text(), QStringLiteral("Backup: %1.bin; edited image: %1-edited.bin").arg(backupName));
    QCOMPARE(status->toolTip(), QStringLiteral("Backup in '%1'; the edited image in '%2'").arg(kept[0], kept[1]));

    // Once replaced, the image holds no edits: the next change keeps none.
    form().BitBtn6->click();
    QCOMPARE(backups().size(), 3);
}

void TestWindowMessages::aRefusedImageIsNamedByItsFile()
{
    window_->choose(form().N24c021);
    const QString big = folder_->path() + QStringLiteral("/big.bin");
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(patternBytes(300, 3));
    file.close();
    answerFileDialog(form().OpenDialog1, big);
    form().File21Click(form().File21);

    const QList<CaughtBox> boxes = catchMessageBoxes([&] { form().Writebtn->click(); });

    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.startsWith(QStringLiteral("The image ('%1') has 300 bytes; the 24C02 holds 256").arg(big)),
             qPrintable(boxes[0].text));
    QVERIFY(!boxes[0].text.contains(QStringLiteral("Tempor.tmp")));
}

void TestWindowMessages::aSimulatedBusIsAskedAboutAsAModel()
{
    const std::string simulated = "Adapter: simulated I2C bus i2c-0 (no hardware; chosen in the settings)";
    const QString model = SharedBusQuestion::text(simulated, true);
    QVERIFY2(!model.contains(QStringLiteral("memory modules")), qPrintable(model));
    QVERIFY(model.contains(QStringLiteral("This bus is a model: only the simulated chip changes.")));
    QVERIFY(model.contains(QStringLiteral("simulated I2C bus i2c-0")));
    const QString real = SharedBusQuestion::text("Adapter: I2C bus i2c-3 (SMBus I801 adapter)", false);
    QVERIFY(real.contains(QStringLiteral("its own memory modules may hold EEPROMs")));
}

// At the window's first size, the adapter's line shows Kavlet.INI's problem to its end, and the
// controls above keep their room.
void TestWindowMessages::theSettingsProblemShowsWhole()
{
    const QRect designed = form().centralWidget()->geometry();
    restartWith("[Adapter]\nKind=bogus\n");
    auto *status = form().findChild<QLabel *>(QStringLiteral("AdapterStatus"));
    QVERIFY2(status->text().contains(QStringLiteral("automatic choice, because")), qPrintable(status->text()));
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
    QCoreApplication::processEvents();

    QVERIFY2(cutShort(status).isEmpty(), qPrintable(cutShort(status)));
    QCOMPARE(form().centralWidget()->geometry().size(), designed.size());
}

// A note the first chip access adds (the clock the trial settled on) makes the line longer well
// after the window was laid out: it grows, and the controls above keep their room.
void TestWindowMessages::aLineThatGrowsLaterStillLeavesTheControlsTheirRoom()
{
    const QRect designed = form().centralWidget()->geometry();
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
    QCoreApplication::processEvents();
    auto *status = form().findChild<QLabel *>(QStringLiteral("AdapterStatus"));
    status->setText(status->text() + QStringLiteral("; reads at 60 MHz, 30 MHz were not stable; using 15 MHz, and ")
                    + status->text());
    QTRY_VERIFY2(cutShort(status).isEmpty(), qPrintable(cutShort(status)));
    QCOMPARE(form().centralWidget()->geometry().size(), designed.size());
}

QString TestWindowMessages::cutShort(const QLabel *status)
{
    const QRect room = status->contentsRect();
    const QRect needed =
        status->fontMetrics().boundingRect(room, Qt::TextWordWrap | int(status->alignment()), status->text());
    if (needed.width() <= room.width() && needed.height() <= room.height())
        return {};
    return QStringLiteral("%1x%2 needed, %3x%4 shown")
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

int main(int argc, char *argv[])
{
    KavletApplication application(argc, argv);
    TestWindowMessages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WindowMessages.moc"
