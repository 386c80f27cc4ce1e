#include "FormInFolder.h"
#include "MessageBoxCatcher.h"

#include "KavletApplication.h"
#include "TALed.h"
#include "THexGrid.h"
#include "Thexedit.h"
#include "Tnumedit.h"
#include "UpDownControl.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <optional>

class TestPageView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fullPageAndThePageAfterIt();
    void shortImageLeavesOldHeaders();
    void byteTexts_data();
    void byteTexts();
    void offsetOfTheSelectedCell_data();
    void offsetOfTheSelectedCell();
    void selectorEndsRaiseNothing_data();
    void selectorEndsRaiseNothing();
    void typedCellIsStoredAndShownAgain();
    void openCellEditIsDiscardedByAnotherPage();
    void pageStoredPastTheEnd_data();
    void pageStoredPastTheEnd();
    void badCellStopsTheStore_data();
    void badCellStopsTheStore();

private:
    // The image as a device read leaves it: created, written, then shown.
    void showImage(const QByteArray &bytes);
    QStringList rowHeaders();
    QStringList columnHeaders();
    void clickCell(int column, int row);
    void pageUp() { form().UpDown1->upButton()->click(); }
    void pageDown() { form().UpDown1->downButton()->click(); }

    TMainForm &form() { return folder_->form(); }

    std::optional<FormInFolder> folder_;
};

void TestPageView::init()
{
    folder_.emplace();
    form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&form()));
}

void TestPageView::cleanup()
{
    folder_.reset();
}

void TestPageView::showImage(const QByteArray &bytes)
{
    form().CreateWorkFile();
    form().WorkFile.writeBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    form().ShowImage();
}

QStringList TestPageView::rowHeaders()
{
    QStringList texts;
    for (int row = 0; row < 16; ++row)
        texts << form().HexGrid2->Cells(0, row);
    return texts;
}

QStringList TestPageView::columnHeaders()
{
    QStringList texts;
    for (int column = 0; column < 16; ++column)
        texts << form().HexGrid3->Cells(column, 0);
    return texts;
}

void TestPageView::clickCell(int column, int row)
{
    THexGrid *grid = form().HexGrid1;
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

namespace {

QString byteText(char byte)
{
    return QStringLiteral("%1").arg(uint8_t(byte), 2, 16, QLatin1Char('0')).toUpper();
}

QStringList headers(int first, int step, int digits)
{
    QStringList texts;
    for (int i = 0; i < 16; ++i)
        texts << QStringLiteral("%1").arg(first + i * step, digits, 16, QLatin1Char('0')).toUpper();
    return texts;
}

} // namespace

void TestPageView::fullPageAndThePageAfterIt()
{
    showImage(countingBytes(256));
    TMainForm &f = form();
    QVERIFY(!f.ALed1->Value());
    QVERIFY(f.ALed2->Value());
    QVERIFY(f.GroupBox1->isEnabled());
    const QByteArray bytes = countingBytes(256);
    for (int address = 0; address < 256; ++address) {
        QCOMPARE(f.HexGrid1->Cells(address % 16, address / 16), byteText(bytes[address]));
        QVERIFY(!f.StringGrid2->item(address / 16, address % 16)->text().isEmpty());
    }

    pageUp();
    QCOMPARE(f.Edit1->text(), QStringLiteral("1"));
    QVERIFY(f.ALed1->Value());
    for (int address = 0; address < 256; ++address) {
        QVERIFY(f.HexGrid1->Cells(address % 16, address / 16).isEmpty());
        QVERIFY(f.StringGrid2->item(address / 16, address % 16)->text().isEmpty());
    }
    QCOMPARE(rowHeaders(), headers(0, 16, 4));

    pageDown();
    QCOMPARE(f.Edit1->text(), QStringLiteral("0"));
    QCOMPARE(f.HexGrid1->Cells(15, 15), byteText(bytes[255]));
}

void TestPageView::shortImageLeavesOldHeaders()
{
    // Page 1 of a larger image leaves its row addresses in the headers first.
    showImage(countingBytes(512));
    pageUp();
    QCOMPARE(rowHeaders(), headers(0x100, 16, 4));

    showImage(countingBytes(10));
    TMainForm &f = form();
    QVERIFY(f.ALed1->Value());
    QStringList expectedRows = headers(0x100, 16, 4);
    expectedRows[0] = QStringLiteral("0000");
    QCOMPARE(rowHeaders(), expectedRows);
    QCOMPARE(columnHeaders(), headers(0, 1, 2));
    for (int column = 0; column < 16; ++column) {
        QCOMPARE(f.HexGrid1->Cells(column, 0).isEmpty(), column >= 10);
        QCOMPARE(f.StringGrid2->item(0, column)->text().isEmpty(), column >= 10);
    }
    QVERIFY(f.HexGrid1->Cells(0, 1).isEmpty());
}

void TestPageView::byteTexts_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("character");
    QTest::newRow("letter") << 0x41 << "41" << "A";
    QTest::newRow("line feed") << 0x0A << "0A" << QStringLiteral("\u25D9");
    QTest::newRow("smiling face") << 0x01 << "01" << QStringLiteral("\u263A");
    QTest::newRow("light shade") << 0xB0 << "B0" << QStringLiteral("\u2591");
    QTest::newRow("zero is blank") << 0x00 << "00" << " ";
    QTest::newRow("last") << 0xFF << "FF" << QStringLiteral("\u00A0");
    QTest::newRow("house") << 0x7F << "7F" << QStringLiteral("\u2302");
    QTest::newRow("c cedilla") << 0x80 << "80" << QStringLiteral("\u00C7");
}

void TestPageView::byteTexts()
{
    QFETCH(int, byte);
    QFETCH(QString, hex);
    QFETCH(QString, character);
    showImage(QByteArray(2, static_cast<char>(byte)));
    QCOMPARE(form().HexGrid1->Cells(1, 0), hex);
    QCOMPARE(form().StringGrid2->item(0, 1)->text(), character);
}

void TestPageView::offsetOfTheSelectedCell_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("selectFirst");
    QTest::newRow("page then cell") << true << false;
    QTest::newRow("cell then page") << true << true;
    QTest::newRow("no image") << false << true;
}

void TestPageView::offsetOfTheSelectedCell()
{
    QFETCH(bool, image);
    QFETCH(bool, selectFirst);
    TMainForm &f = form();
    if (image)
        showImage(countingBytes(4096));
    if (selectFirst)
        clickCell(5, 2);
    if (image) {
        for (int page = 0; page < 3; ++page)
            pageUp();
    } else {
        // Without an image the Edit group is disabled; the handler still keeps the offset.
        f.UpDown1->setPosition(3);
        f.UpDown1Click(f.UpDown1, UpDownControl::btNext);
    }
    if (!selectFirst)
        clickCell(5, 2);

    QCOMPARE(f.CurrentOffset, 805);
    QCOMPARE(f.numedit3->text(), QStringLiteral("805"));
    QCOMPARE(f.hexedit1->text(), QStringLiteral("0325"));
    QCOMPARE(f.StringGrid2->currentRow(), 2);
    QCOMPARE(f.StringGrid2->currentColumn(), 5);
    QCOMPARE(f.HexGrid2->currentRow(), 2);
    QCOMPARE(f.HexGrid3->currentColumn(), 5);
    QCOMPARE(f.Edit1->text(), image ? QStringLiteral("3") : QStringLiteral("0"));
    QCOMPARE(f.HexGrid1->Cells(5, 2), image ? byteText(countingBytes(4096)[805]) : QString());
}

void TestPageView::selectorEndsRaiseNothing_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("up");
    QTest::newRow("down at 0") << 0 << false;
    QTest::newRow("up at 100") << 100 << true;
}

void TestPageView::selectorEndsRaiseNothing()
{
    QFETCH(int, position);
    QFETCH(bool, up);
    TMainForm &f = form();
    showImage(countingBytes(256));
    f.UpDown1->setPosition(position);
    // A page shown again would overwrite these.
    f.Edit1->setText(QStringLiteral("unchanged"));
    f.HexGrid1->setCells(0, 0, QStringLiteral("unchanged"));
    f.numedit3->setText(QStringLiteral("unchanged"));
    up ? pageUp() : pageDown();
    QCOMPARE(f.UpDown1->Position(), position);
    QCOMPARE(f.Edit1->text(), QStringLiteral("unchanged"));
    QCOMPARE(f.HexGrid1->Cells(0, 0), QStringLiteral("unchanged"));
    QCOMPARE(f.numedit3->text(), QStringLiteral("unchanged"));
}

void TestPageView::typedCellIsStoredAndShownAgain()
{
    TMainForm &f = form();
    showImage(QByteArray(256, '\xEE'));
    clickCell(1, 0);
    QTest::keyClick(f.HexGrid1, Qt::Key_5);
    // The click takes the focus from the cell editor, which puts the text into the cell first.
    QTest::mouseClick(f.ConfirmBtn, Qt::LeftButton);

    QCOMPARE(f.HexGrid1->Cells(1, 0), QStringLiteral("5"));
    QByteArray expected(256, '\xEE');
    expected[1] = 0x05;
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), expected);

    pageUp();
    pageDown();
    QCOMPARE(f.HexGrid1->Cells(1, 0), QStringLiteral("05"));
    QCOMPARE(f.StringGrid2->item(0, 1)->text(), QStringLiteral("\u2663"));
}

// Typing left in an open cell editor is an edit of the page shown: another page discards it.
void TestPageView::openCellEditIsDiscardedByAnotherPage()
{
    TMainForm &f = form();
    showImage(QByteArray(512, '\xEE'));
    clickCell(1, 0);
    QTest::keyClick(f.HexGrid1, Qt::Key_5);
    pageUp();
    QTest::mouseClick(f.ConfirmBtn, Qt::LeftButton);

    QCOMPARE(f.HexGrid1->Cells(1, 0), QStringLiteral("EE"));
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), QByteArray(512, '\xEE'));
}

void TestPageView::pageStoredPastTheEnd_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("length");
    QTest::newRow("the short page itself") << 0 << 256;
    QTest::newRow("two pages beyond") << 2 << 768;
}

void TestPageView::pageStoredPastTheEnd()
{
    QFETCH(int, page);
    QFETCH(int, length);
    showImage(countingBytes(10));
    for (int i = 0; i < page; ++i)
        pageUp();
    QTest::mouseClick(form().ConfirmBtn, Qt::LeftButton);

    QByteArray expected = countingBytes(10);
    expected.append(QByteArray(length - 10, '\0'));
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), expected);
}

void TestPageView::badCellStopsTheStore_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::newRow("first character") << "G1";
    QTest::newRow("second character") << "1g";
}

void TestPageView::badCellStopsTheStore()
{
    QFETCH(QString, pasted);
    TMainForm &f = form();
    showImage(QByteArray(256, '\x11'));
    f.HexGrid1->setCells(0, 0, QStringLiteral("ab"));
    f.HexGrid1->setCells(1, 0, QStringLiteral("c"));
    f.HexGrid1->setCells(2, 0, pasted);
    f.HexGrid1->setCells(3, 0, QStringLiteral("22"));

    const QList<CaughtBox> boxes =
        catchMessageBoxes([&f] { QTest::mouseClick(f.ConfirmBtn, Qt::LeftButton); });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Kavlet"));
    QCOMPARE(boxes[0].text, QStringLiteral("'G' is not a valid integer value."));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QByteArray expected(256, '\x11');
    expected[0] = '\xAB';
    expected[1] = '\x0C';
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), expected);
}

int main(int argc, char *argv[])
{
    KavletApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
    TestPageView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PageView.moc"
