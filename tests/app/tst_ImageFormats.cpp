/*
 * Drives the main window's load and save commands with raw, Intel HEX and S-record files and
 * compares the results on disk. Each test row gets a fresh folder and form, writes its input file
 * there, then calls load() or save(), which answer the file dialog in advance and run the form's
 * handler directly. Exceptions from those calls therefore reach the test itself. The last test
 * triggers the menu action from the event loop instead, so that its error ends up in a message
 * box.
 */
#include "FormInFolder.h"
#include "MessageBoxCatcher.h"

#include "ImageCodec.h"
#include "IoError.h"
#include "KavletApplication.h"
#include "TALed.h"
#include "THexGrid.h"

#include <QAction>
#include <QtTest>

#include <optional>

// Load and Save As with Intel HEX and S-record files, told by their suffix: the working file
// always holds the raw image; .bin and .txt stay byte for byte.
class TestImageFormats : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, not just once per function, so no
    // row sees another's loaded image.
    void init();
    void cleanup();
    void loadDecodesBySuffix_data();
    void loadDecodesBySuffix();
    void saveEncodesBySuffix_data();
    void saveEncodesBySuffix();
    void brokenFileIsRefusedAndTheImageStays_data();
    void brokenFileIsRefusedAndTheImageStays();
    void brokenFileFromTheMenuShowsItsLine();

private:
    void load(const QString &name);
    void save(const QString &name);
    // Valid only between init() and cleanup(), while folder_ holds a value.
    TMainForm &form() { return folder_->form(); }
    QByteArray workFile() const { return readFile(folder_->path(QStringLiteral("Tempor.tmp"))); }

    std::optional<FormInFolder> folder_;
};

namespace {

// Written by hand, checksums worked out on paper: bytes 01 02 03 04 at 0, and 0A at 6 (the gap
// reads FF, as an erased chip does).
const QByteArray intelHex(":0400000001020304F2\n:010006000AEF\n:00000001FF\n");
// The count byte covers address, data and checksum: 07 is 2 + 4 + 1. The checksum is the ones'
// complement of the sum, here 07+01+02+03+04 = 11, giving EE. Intel HEX counts data only and uses
// the two's complement: 04+01+02+03+04 = 0E, giving F2.
const QByteArray sRecord("S00600004844521B\nS107000001020304EE\nS10400060AEB\nS9030000FC\n");
// Seven bytes because the highest address used is 6; addresses 4 and 5 are the gap.
const QByteArray image("\x01\x02\x03\x04\xFF\xFF\x0A", 7);

std::vector<uint8_t> toVector(const QByteArray &bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

QByteArray toBytes(const std::vector<uint8_t> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()));
}

} // namespace

void TestImageFormats::init()
{
    folder_.emplace();
}

void TestImageFormats::cleanup()
{
    folder_.reset();
}

void TestImageFormats::load(const QString &name)
{
    // The answer must be in place before the handler runs, because the handler asks the dialog for
    // the name.
    answerFileDialog(form().OpenDialog1, name);
    form().File21Click(form().File21);
}

void TestImageFormats::save(const QString &name)
{
    answerFileDialog(form().SaveDialog1, name);
    form().Save1Click(form().Save1);
}

void TestImageFormats::loadDecodesBySuffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("loaded");

    QTest::newRow(".hex") << "image.hex" << intelHex << image;
    QTest::newRow(".ihx") << "image.ihx" << intelHex << image;
    QTest::newRow(".HEX upper case") << "IMAGE.HEX" << intelHex << image;
    QTest::newRow(".srec") << "image.srec" << sRecord << image;
    QTest::newRow(".s19") << "image.s19" << sRecord << image;
    // Raw files are never parsed, whatever they hold.
    QTest::newRow(".txt holding HEX text") << "image.txt" << intelHex << intelHex;
    QTest::newRow(".bin holding S-records") << "image.bin" << sRecord << sRecord;
}

void TestImageFormats::loadDecodesBySuffix()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, loaded);
    writeFile(folder_->path(name), contents);

    load(name);

    QCOMPARE(workFile(), loaded);
    // Loading must leave the source file as it was, even when its contents were decoded.
    QCOMPARE(readFile(folder_->path(name)), contents);
    // The cast keeps bytes of 80 and above from turning negative where char is signed. The decoded
    // image gives "01", and the raw text starting with ':' gives "3A".
    QCOMPARE(form().HexGrid1->Cells(0, 0), QStringLiteral("%1").arg(uint8_t(loaded[0]), 2, 16, QLatin1Char('0')).toUpper());
    QVERIFY(form().ALed1->Value()); // a short image ends on page 0
}

void TestImageFormats::saveEncodesBySuffix_data()
{
    QTest::addColumn<QString>("name");
    // Stored as int, which QFETCH can read without registering the enum as a metatype; the test
    // casts it back.
    QTest::addColumn<int>("format"); // ImageFormat

    QTest::newRow(".hex") << "out.hex" << int(ImageFormat::IntelHex);
    QTest::newRow(".ihx") << "out.ihx" << int(ImageFormat::IntelHex);
    QTest::newRow(".srec") << "out.srec" << int(ImageFormat::SRecord);
    QTest::newRow(".s19") << "out.s19" << int(ImageFormat::SRecord);
    QTest::newRow(".bin") << "out.bin" << int(ImageFormat::Raw);
    QTest::newRow(".txt") << "out.txt" << int(ImageFormat::Raw);
}

void TestImageFormats::saveEncodesBySuffix()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    // Every byte value, and more than one record's worth.
    QByteArray bytes = countingBytes(700);
    // Overwrites the first 256 bytes with 00 to FF, so full coverage does not depend on the
    // pattern countingBytes produces.
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    writeFile(folder_->path(QStringLiteral("image.bin")), bytes);
    load(QStringLiteral("image.bin"));

    save(name);

    const QByteArray saved = readFile(folder_->path(name));
    QCOMPARE(workFile(), bytes); // the working file stays raw
    const auto kind = ImageFormat(format);
    // Raw output must equal the image itself, so there is nothing to decode.
    if (kind == ImageFormat::Raw) {
        QCOMPARE(saved, bytes);
        return;
    }
    QCOMPARE(saved.at(0), kind == ImageFormat::IntelHex ? ':' : 'S');
    // Decoding with the codec directly checks the saved file without going through the window's
    // load path.
    QCOMPARE(toBytes(ImageCodec::decode(toVector(saved), kind, name.toStdString())), bytes);
    // And the window reads its own file back to the same image.
    writeFile(folder_->path(QStringLiteral("other.bin")), QByteArray(10, 'x'));
    // Replaces the working file with ten other bytes first. Otherwise the last comparison could
    // pass on the image left from before the save.
    load(QStringLiteral("other.bin"));
    load(name);
    QCOMPARE(workFile(), bytes);
}

void TestImageFormats::brokenFileIsRefusedAndTheImageStays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("line");

    QTest::newRow("HEX checksum") << "bad.hex" << QByteArray(":0400000001020304F2\n:010006000AEE\n:00000001FF\n")
                                  << ": line 2: ";
    QTest::newRow("HEX not a record") << "bad.ihx" << QByteArray(":0400000001020304F2\nhello\n:00000001FF\n")
                                      << ": line 2: ";
    QTest::newRow("S-record checksum") << "bad.srec" << QByteArray("S107000001020304EE\nS10400060AEC\nS9030000FC\n")
                                       << ": line 2: ";
}

void TestImageFormats::brokenFileIsRefusedAndTheImageStays()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, line);
    const QByteArray kept = countingBytes(300);
    // A good image has to be loaded first, so that there is something the failed load could
    // damage.
    writeFile(folder_->path(QStringLiteral("good.bin")), kept);
    load(QStringLiteral("good.bin"));
    writeFile(folder_->path(name), contents);

    QString message;
    // If load() does not throw, message stays empty and the prefix check below fails.
    try {
        load(name);
    } catch (const IoError &error) {
        message = QString::fromUtf8(error.what());
    }

    // Only the path and line number are fixed; the reason after them may be worded freely.
    QVERIFY2(message.startsWith(folder_->path(name) + line), qPrintable(message));
    QCOMPARE(workFile(), kept);
    QVERIFY(form().WorkFile.isOpen());
    QCOMPARE(form().HexGrid1->Cells(1, 0), QStringLiteral("07"));
    // Saving afterwards shows that the kept image is still usable, not merely present on disk.
    save(QStringLiteral("copy.bin"));
    QCOMPARE(readFile(folder_->path(QStringLiteral("copy.bin"))), kept);
}

void TestImageFormats::brokenFileFromTheMenuShowsItsLine()
{
    // The second record announces one data byte but ends after its type field, with neither data
    // nor checksum.
    writeFile(folder_->path(QStringLiteral("bad.hex")), QByteArray(":0400000001020304F2\n:01000600\n"));
    const QList<CaughtBox> boxes = catchMessageBoxes([this] {
        // The timer makes the action fire inside qWait's event loop, so the exception leaves
        // through event dispatch rather than through this function. With File21 as context, the
        // call is dropped if the action is destroyed first.
        QTimer::singleShot(0, form().File21, [this] {
            answerFileDialog(form().OpenDialog1, QStringLiteral("bad.hex"));
            form().File21->trigger();
        });
        QTest::qWait(200);
    });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QVERIFY2(boxes[0].text.startsWith(folder_->path(QStringLiteral("bad.hex: line 2: "))), qPrintable(boxes[0].text));
    // Nothing was loaded before in this fresh form, so the refused file must not mark an image as
    // loaded.
    QVERIFY(!form().ImageLoaded);
}

int main(int argc, char *argv[])
{
    // Errors that end a menu command go to the error box, as in the program.
    KavletApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
    TestImageFormats test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ImageFormats.moc"
