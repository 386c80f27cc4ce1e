#include "FormInFolder.h"
#include "MessageBoxCatcher.h"

#include "Cp437.h"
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
#include <QToolTip>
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
    void typedPlaceIsShown_data();
    void typedPlaceIsShown();
    void typedPlaceOutsideTheRangeIsRefused_data();
    void typedPlaceOutsideTheRangeIsRefused();
    void typedCurrentPageKeepsItsEdits();
    void charactersFollowEditConfirm();
    void pageNumberAndOffsetFollowANewImage();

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

namespace {

// 16384 pages of 256 bytes, each byte telling its page and place.
QByteArray largeImage()
{
    QByteArray bytes(4 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i / 256 * 7 + i % 256);
    return bytes;
}

// Types text into field as a user does, over what it holds, and ends with Enter or by
// moving the focus away.
void typeInto(QLineEdit *field, const QString &text, bool enter)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    if (enter)
        QTest::keyClick(field, Qt::Key_Return);
    else
        MainForm->ConfirmBtn->setFocus();
}

} // namespace

void TestPageView::typedPlaceIsShown_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("address");
    // The cell (3, 1) is selected before: a page keeps it, an address moves it.
    QTest::newRow("page, Enter") << "Edit1" << "12345" << true << 12345 << 12345 * 256 + 0x13;
    QTest::newRow("page, focus out") << "Edit1" << "200" << false << 200 << 200 * 256 + 0x13;
    QTest::newRow("page, leading zeros") << "Edit1" << "0007" << true << 7 << 7 * 256 + 0x13;
    QTest::newRow("last address") << "hexedit1" << "3FFFFF" << true << 16383 << 0x3FFFFF;
    QTest::newRow("address, lower case, focus out") << "hexedit1" << "1234a" << false << 0x123 << 0x1234A;
    QTest::newRow("address on the page shown") << "hexedit1" << "7e" << true << 0 << 0x7E;
}

// A page or an address typed is shown as the arrows would show it; the arrows then step from there.
void TestPageView::typedPlaceIsShown()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(int, page);
    QFETCH(int, address);
    TMainForm &f = form();
    const QByteArray image = largeImage();
    showImage(image);
    QCOMPARE(f.UpDown1->Max(), 16383);
    clickCell(3, 1);

    typeInto(f.findChild<QLineEdit *>(field), typed, enter);

    QCOMPARE(f.UpDown1->Position(), page);
    QCOMPARE(f.Edit1->text(), QString::number(page));
    QCOMPARE(f.CurrentOffset, address);
    QCOMPARE(f.numedit3->text(), QString::number(address));
    QCOMPARE(f.hexedit1->text(), QStringLiteral("%1").arg(address, 6, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(f.HexGrid1->currentRow(), address % 256 / 16);
    QCOMPARE(f.HexGrid1->currentColumn(), address % 16);
    QCOMPARE(f.HexGrid1->Cells(0, 0), byteText(image[page * 256]));
    QCOMPARE(f.HexGrid1->Cells(15, 15), byteText(image[page * 256 + 255]));
    QCOMPARE(f.HexGrid2->Cells(0, 15), QStringLiteral("%1").arg(page * 256 + 0xF0, 6, 16, QLatin1Char('0')).toUpper());

    pageDown();
    QCOMPARE(f.UpDown1->Position(), page - (page > 0 ? 1 : 0));
}

void TestPageView::typedPlaceOutsideTheRangeIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("reason");
    QTest::newRow("page past the last") << "Edit1" << "16384" << true
                                        << "Page 16384 is past the last one the view shows: type one from 0 to 16383.";
    QTest::newRow("page not a number") << "Edit1" << "12a" << true
                                       << "'12a' is not a page number: type one from 0 to 16383.";
    QTest::newRow("negative page, focus out") << "Edit1" << "-1" << false
                                              << "'-1' is not a page number: type one from 0 to 16383.";
    QTest::newRow("empty page") << "Edit1" << "" << true << "'' is not a page number: type one from 0 to 16383.";
    QTest::newRow("address past the last") << "hexedit1" << "400000" << true
                                           << "Address 400000 is past the last one the view shows: type one from 0 "
                                              "to 3FFFFF.";
}

// A refused text leaves the view where it was, says why, and the field shows what it did.
void TestPageView::typedPlaceOutsideTheRangeIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, reason);
    TMainForm &f = form();
    showImage(largeImage());
    pageUp();
    clickCell(3, 1);
    QLineEdit *edit = f.findChild<QLineEdit *>(field);
    const QString before = edit->text();

    typeInto(edit, typed, enter);
    if (typed.isEmpty()) {
        // Nothing typed is no change; a text deleted is one.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QCOMPARE(QToolTip::text(), reason);
    QCOMPARE(edit->text(), before);
    QCOMPARE(f.UpDown1->Position(), 1);
    QCOMPARE(f.CurrentOffset, 0x113);
    QCOMPARE(f.hexedit1->text(), QStringLiteral("000113"));
    QCOMPARE(f.Edit1->text(), QStringLiteral("1"));
    QToolTip::hideText();
}

// The offset field takes only hex digits from the keyboard: a pasted text is refused when it
// counts. Typing the page shown keeps the edits of its cells.
void TestPageView::typedCurrentPageKeepsItsEdits()
{
    TMainForm &f = form();
    showImage(largeImage());
    f.hexedit1->setFocus();
    f.hexedit1->selectAll();
    f.hexedit1->insert(QStringLiteral("G1"));
    QTest::keyClick(f.hexedit1, Qt::Key_Return);
    QCOMPARE(QToolTip::text(), QStringLiteral("'G1' is not a hexadecimal address: type one from 0 to 3FFFFF."));
    QCOMPARE(f.hexedit1->text(), QStringLiteral("000000"));

    f.HexGrid1->setCells(0, 0, QStringLiteral("5"));
    typeInto(f.Edit1, QStringLiteral("0"), true);
    QCOMPARE(f.HexGrid1->Cells(0, 0), QStringLiteral("5"));
    QToolTip::hideText();
}

// After Edit Confirm the characters, the row labels and End view show what the page now holds;
// the hex cells keep their texts as typed.
void TestPageView::charactersFollowEditConfirm()
{
    TMainForm &f = form();
    showImage(countingBytes(10));
    pageUp();
    pageUp();
    QVERIFY(f.ALed1->Value());
    QCOMPARE(rowHeaders(), headers(0, 16, 4));
    clickCell(1, 0);
    QTest::keyClick(f.HexGrid1, Qt::Key_4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    f.HexGrid1->setCells(2, 3, QStringLiteral("5"));
    QTest::mouseClick(f.ConfirmBtn, Qt::LeftButton);

    QCOMPARE(f.HexGrid1->Cells(1, 0), QStringLiteral("41"));
    QCOMPARE(f.HexGrid1->Cells(2, 3), QStringLiteral("5"));
    QCOMPARE(f.StringGrid2->item(0, 1)->text(), QStringLiteral("A"));
    QCOMPARE(f.StringGrid2->item(3, 2)->text(), QString(Cp437::glyph(5)));
    QCOMPARE(f.StringGrid2->item(15, 15)->text(), QString(Cp437::glyph(0)));
    QCOMPARE(rowHeaders(), headers(0x200, 16, 4));
    QVERIFY(!f.ALed1->Value());
}

// A read or a load shows page 0: the page number and the offset say so.
void TestPageView::pageNumberAndOffsetFollowANewImage()
{
    TMainForm &f = form();
    showImage(countingBytes(4096));
    for (int page = 0; page < 3; ++page)
        pageUp();
    clickCell(5, 2);
    QCOMPARE(f.hexedit1->text(), QStringLiteral("0325"));

    showImage(countingBytes(2048));

    QCOMPARE(f.UpDown1->Position(), 0);
    QCOMPARE(f.Edit1->text(), QStringLiteral("0"));
    QCOMPARE(f.CurrentOffset, 0x25);
    QCOMPARE(f.numedit3->text(), QStringLiteral("37"));
    QCOMPARE(f.hexedit1->text(), QStringLiteral("0025"));
}

int main(int argc, char *argv[])
{
    KavletApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
    TestPageView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PageView.moc"
