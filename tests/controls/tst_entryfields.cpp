/*
 * Checks which characters get into the text of Thexedit, Tnumedit and the cell editors of
 * THexGrid. Characters that arrive as key presses or input method commits are expected to be
 * filtered, while setText, setCells and paste are expected to go through as given. GridEditor
 * opens a cell editor, so one table of rows runs against both a lone hex field and the grid. The
 * paste checks share the clipboard text that initTestCase sets before any other test runs. Other
 * tests follow Tab, Enter and loss of focus through the grid's editors.
 */
#include "THexGrid.h"
#include "Thexedit.h"
#include "Tnumedit.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// A grid with one open cell editor; what the editor holds is what enters the cell.
struct GridEditor {
    std::unique_ptr<THexGrid> grid = std::make_unique<THexGrid>();
    // Not owned: findChild returns descendants of the grid, so this pointer must not be used after
    // the grid is gone. It is null when no editor opened, which filtersTypedCharacters checks
    // before use.
    QLineEdit *editor = nullptr;

    explicit GridEditor(const QString &text)
    {
        // The order matters. The cell has to exist before it takes text, setCells has to run
        // before item() has something to return, and the text has to be in the cell before
        // editItem, because the editor is filled from the cell as it opens.
        grid->setRowCount(1);
        grid->setColumnCount(1);
        grid->setCells(0, 0, text);
        grid->setCurrentCell(0, 0);
        grid->editItem(grid->item(0, 0));
        editor = grid->findChild<QLineEdit *>();
    }
};

QTestEventList typed(const QString &keys)
{
    QTestEventList events;
    // toLatin1() gives 0 for a character outside Latin-1, so keys must hold Latin-1 text.
    for (QChar c : keys)
        events.addKeyClick(c.toLatin1());
    return events;
}

QTestEventList keys(std::initializer_list<Qt::Key> list, Qt::KeyboardModifiers modifiers = {})
{
    QTestEventList events;
    for (Qt::Key key : list)
        events.addKeyClick(key, modifiers);
    return events;
}

// The list owns its events, so the second list's events are cloned, not shared.
QTestEventList operator+(QTestEventList a, const QTestEventList &b)
{
    for (const QTestEvent *event : b)
        a.append(event->clone());
    return a;
}

// Typing cannot produce this text: the hex field refuses G, x, the minus and the stop, and the
// numeric field refuses a second stop. A paste that was filtered by mistake would therefore differ
// in both fields.
constexpr auto kClipboard = "G-1.2.x";

} // namespace

class TestEntryFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void filtersTypedCharacters_data();
    void filtersTypedCharacters();
    void programTextIsNotFiltered();
    void textOfAnyKeyComboIsFiltered();
    void inputMethodTextIsFiltered();
    void tabLeavesTheGrid();
    void enterPassesTheFilter();
    void keyOnSelectedCellOpensFilteredEditor();
    void cellsCreatedOnDemand();
};

// Whatever text a key press would insert goes through the filter, not only plain printable keys.
void TestEntryFields::textOfAnyKeyComboIsFiltered()
{
    // QChar::isPrint() is false for both surrogate halves of the fourth text, for the zero width
    // joiner U+200D and for the private use character U+E000. A filter that looked at printable
    // characters alone would let these three through.
    const struct {
        Qt::KeyboardModifiers modifiers;
        QString text;
    } presses[] = {
        {Qt::MetaModifier, "g"},
        {Qt::ControlModifier | Qt::MetaModifier, "g"}, // Ctrl+Super inserts its text too
        {Qt::ControlModifier | Qt::AltModifier, "@"}, // AltGr on many layouts
        {Qt::NoModifier, QString::fromUtf8("\xF0\x9F\x98\x80")},
        {Qt::NoModifier, QString(QChar(0x200D))},
        {Qt::NoModifier, QString(QChar(0xE000))},
    };
    Thexedit hex;
    Tnumedit num;
    for (QLineEdit *edit : {static_cast<QLineEdit *>(&hex), static_cast<QLineEdit *>(&num)}) {
        edit->setText("1");
        for (const auto &press : presses) {
            // Key code 0 matches no editing key or shortcut, so the text carried by the event is
            // the one thing the field can act on. sendEvent delivers it directly, with the
            // modifiers exactly as listed.
            QKeyEvent event(QEvent::KeyPress, 0, press.modifiers, press.text);
            QApplication::sendEvent(edit, &event);
        }
        QCOMPARE(edit->text(), QString("1"));
    }
}

// Dead keys, compose sequences and input methods deliver their characters as a commit, not as
// a key press: the same filters apply.
void TestEntryFields::inputMethodTextIsFiltered()
{
    const auto commit = [](QWidget *target, const QString &text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(target, &event);
    };
    const QString acute = QString::fromUtf8("\xC3\xA9"); // e with an acute accent
    Thexedit hex;
    Tnumedit num;
    for (QLineEdit *edit : {static_cast<QLineEdit *>(&hex), static_cast<QLineEdit *>(&num)}) {
        edit->setText("1");
        edit->end(false);
        commit(edit, acute);
        commit(edit, "2");
        // The accepted 2 shows that commits do reach the field, so the missing accented letter is
        // the work of the filter and not of commits being ignored.
        QCOMPARE(edit->text(), QString("12"));
    }
    // Starting from "12", the first stop gives "12.", the second is refused, "5-" goes in whole as
    // one commit of two characters and gives "12.5-", and the last minus is refused because one is
    // already there.
    commit(&num, ".");
    commit(&num, ".");
    commit(&num, "5-");
    commit(&num, "-");
    QCOMPARE(num.text(), QString("12.5-"));

    GridEditor cell("AB");
    cell.editor->end(false);
    commit(cell.editor, acute);
    commit(cell.editor, "c");
    QCOMPARE(cell.editor->text(), QString("ABc"));
}

void TestEntryFields::tabLeavesTheGrid()
{
    QWidget window;
    auto *grid = new THexGrid(&window);
    // Widgets join the focus chain in the order they are built, so this field, built after the
    // grid, is where Tab goes next.
    auto *after = new QLineEdit(&window);
    grid->setRowCount(2);
    grid->setColumnCount(2);
    grid->setCells(0, 0, "AB");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    grid->setFocus();
    grid->setCurrentCell(0, 0);

    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    // A table view by default uses Tab to move to the next cell. Column 1 here would mean that the
    // grid had kept the key for itself.
    QCOMPARE(grid->currentColumn(), 0);

    // From an open cell editor, Tab keeps what was typed and leaves too.
    grid->setFocus();
    grid->editItem(grid->item(0, 0));
    auto *editor = qobject_cast<Thexedit *>(grid->indexWidget(grid->model()->index(0, 0)));
    QVERIFY(editor);
    editor->end(false);
    QTest::keyClicks(editor, "9");
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    QTRY_COMPARE(grid->Cells(0, 0), QString("AB9"));
    QCOMPARE(grid->currentColumn(), 0);
}

void TestEntryFields::initTestCase()
{
    QGuiApplication::clipboard()->setText(kClipboard);
}

void TestEntryFields::filtersTypedCharacters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("expected");

    for (const QString field : {"hexedit", "grid"}) {
        // Streams the field name first, so each row below adds just initial text, events and
        // expected text. The field is also part of the row name, since both fields use the same
        // labels. newRow copies the name, so the temporary behind qPrintable need only last for
        // the call.
        auto row = [&field](const char *name) -> QTestData & {
            return QTest::newRow(qPrintable(field + ": " + name)) << field;
        };
        row("digits") << "" << typed("0123456789") << "0123456789";
        row("upper A-F") << "" << typed("ABCDEF") << "ABCDEF";
        row("lower a-f, case kept") << "" << typed("abcdef") << "abcdef";
        row("G") << "1" << typed("G") << "1";
        row("x") << "1" << typed("x") << "1";
        row("space") << "1" << typed(" ") << "1";
        row("minus") << "1" << typed("-") << "1";
        row("full stop") << "1" << typed(".") << "1";
        row("g and z") << "" << typed("gz") << "";
        // f, 0 and A go in; G, x, the minus and the stop are dropped one by one without stopping
        // the characters after them, which leaves "f0A".
        row("mixed") << "" << typed("fG0x-A.") << "f0A";
        // The editing keys in these rows must still reach the line edit: a filter that swallowed
        // them would leave "AB" as it was.
        row("backspace") << "AB" << keys({Qt::Key_Backspace}) << "A";
        row("home, delete") << "AB" << keys({Qt::Key_Home, Qt::Key_Delete}) << "B";
        row("left, insert") << "AB" << keys({Qt::Key_Left}) + typed("9") << "A9B";
        row("ctrl+v unfiltered") << "" << keys({Qt::Key_V}, Qt::ControlModifier)
                                  << kClipboard;
    }

    auto row = [](const char *name) -> QTestData & {
        return QTest::newRow(name) << QString("numedit");
    };
    row("num: digits") << "" << typed("0123456789") << "0123456789";
    row("num: minus into empty") << "" << typed("-") << "-";
    row("num: stop into empty") << "" << typed(".") << ".";
    row("num: decimal number") << "" << typed("-12.5") << "-12.5";
    row("num: second stop") << "1.5" << typed(".") << "1.5";
    row("num: second minus") << "-3" << typed("-") << "-3";
    row("num: second minus at front") << "3-" << keys({Qt::Key_Home}) + typed("-") << "3-";
    // The numeric filter limits how many minus signs there are, not where they stand: one after
    // the digits is accepted, while in the row above a second one is refused even at the front.
    row("num: minus after digits") << "12" << typed("-") << "12-";
    row("num: minus at front") << "3" << keys({Qt::Key_Home}) + typed("-") << "-3";
    // From the end of "1.5", two Lefts put the cursor before the stop and Shift+Right selects it.
    // Typing a stop there must leave exactly one, neither doubled nor lost.
    row("num: stop over selected stop")
            << "1.5" << keys({Qt::Key_Left, Qt::Key_Left}) + keys({Qt::Key_Right}, Qt::ShiftModifier)
                    + typed(".")
            << "1.5";
    row("num: plus") << "1" << typed("+") << "1";
    row("num: e") << "1" << typed("e") << "1";
    row("num: comma") << "1" << typed(",") << "1";
    row("num: letters") << "1" << typed("aAfFzZ") << "1";
    row("num: space") << "1" << typed(" ") << "1";
    row("num: backspace") << "1.5" << keys({Qt::Key_Backspace}) << "1.";
    row("num: ctrl+v unfiltered") << "" << keys({Qt::Key_V}, Qt::ControlModifier) << kClipboard;
}

void TestEntryFields::filtersTypedCharacters()
{
    QFETCH(QString, field);
    QFETCH(QString, initial);
    QFETCH(QTestEventList, events);
    QFETCH(QString, expected);

    // One of the two owners is filled, depending on the field. cell has to live as long as target
    // is used, since target then points into its grid.
    std::unique_ptr<QLineEdit> edit;
    std::unique_ptr<GridEditor> cell;
    QLineEdit *target = nullptr;
    if (field == "grid") {
        cell = std::make_unique<GridEditor>(initial);
        target = cell->editor;
        QVERIFY(target);
        QVERIFY(qobject_cast<Thexedit *>(target));
    } else {
        edit.reset(field == "hexedit" ? static_cast<QLineEdit *>(new Thexedit)
                                      : static_cast<QLineEdit *>(new Tnumedit));
        target = edit.get();
        target->setText(initial);
    }
    // An item view selects the whole text when it opens a line edit, so the first typed character
    // would replace the initial text. Clearing the selection and going to the end gives both kinds
    // of field the same start.
    target->deselect();
    target->end(false);

    events.simulate(target);
    QCOMPARE(target->text(), expected);
}

void TestEntryFields::programTextIsNotFiltered()
{
    Thexedit hex;
    hex.setText("XYZ-.");
    QCOMPARE(hex.text(), QString("XYZ-."));
    hex.clear();
    hex.paste();
    QCOMPARE(hex.text(), QString(kClipboard));

    Tnumedit num;
    num.setText("1.2.3--e");
    QCOMPARE(num.text(), QString("1.2.3--e"));
    num.clear();
    num.paste();
    QCOMPARE(num.text(), QString(kClipboard));

    THexGrid grid;
    grid.setRowCount(1);
    grid.setColumnCount(1);
    grid.setCells(0, 0, "zz");
    QCOMPARE(grid.Cells(0, 0), QString("zz"));
}

void TestEntryFields::enterPassesTheFilter()
{
    Thexedit hex;
    Tnumedit num;
    for (QLineEdit *edit : {static_cast<QLineEdit *>(&hex), static_cast<QLineEdit *>(&num)}) {
        QSignalSpy returns(edit, &QLineEdit::returnPressed);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        // returnPressed comes from QLineEdit's own key handling, so a count of 2 means that both
        // the main and the keypad Enter got past the filter.
        QCOMPARE(returns.count(), 2);
    }
}

void TestEntryFields::keyOnSelectedCellOpensFilteredEditor()
{
    THexGrid grid;
    grid.setRowCount(2);
    grid.setColumnCount(2);
    grid.setEditTriggers(QAbstractItemView::AnyKeyPressed);
    // Cells and setCells take the column first, while setCurrentCell, item and the model's index
    // take the row first. This is the cell at row 0, column 1 that is used below.
    grid.setCells(1, 0, "AB");
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    grid.setCurrentCell(0, 1);

    // A rejected character opens the editor but puts nothing in.
    QTest::keyClick(&grid, Qt::Key_G);
    auto *editor = qobject_cast<Thexedit *>(grid.indexWidget(grid.model()->index(0, 1)));
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString("AB"));

    // End moves the cursor behind "AB" and drops any selection, so accepted keys are appended. Of
    // "x7-c" the 7 and the c go in, giving "AB7c".
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "x7-c");
    // Enter neither commits nor closes the editor; leaving the cell does.
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Enter);
    // Closing an editor is a queued call. Running the event loop gives a close caused by Enter the
    // chance to happen, without which the next check would pass too early.
    QCoreApplication::processEvents();
    QCOMPARE(grid.indexWidget(grid.model()->index(0, 1)), editor);
    QCOMPARE(grid.Cells(1, 0), QString("AB"));
    editor->clearFocus();
    QTRY_VERIFY(!grid.indexWidget(grid.model()->index(0, 1))); // closed by a queued call
    QCOMPARE(grid.Cells(1, 0), QString("AB7c"));

    // An accepted character opens the editor and goes in.
    grid.setCurrentCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_E);
    editor = qobject_cast<Thexedit *>(grid.indexWidget(grid.model()->index(1, 1)));
    QVERIFY(editor);
    editor->clearFocus();
    QTRY_COMPARE(grid.Cells(1, 1), QString("e"));
}

void TestEntryFields::cellsCreatedOnDemand()
{
    THexGrid grid;
    grid.setRowCount(3);
    grid.setColumnCount(2);
    QCOMPARE(grid.Cells(1, 2), QString());
    grid.setCells(1, 2, "3F");
    QCOMPARE(grid.Cells(1, 2), QString("3F"));
    // With 3 rows and 2 columns, (1, 2) fits only as column 1, row 2, and item(2, 1) confirms that
    // order. Before the first setCells the same position reads as an empty string.
    QCOMPARE(grid.item(2, 1)->text(), QString("3F"));
    grid.setCells(1, 2, "40");
    QCOMPARE(grid.Cells(1, 2), QString("40"));
}

QTEST_MAIN(TestEntryFields)
#include "tst_entryfields.moc"
