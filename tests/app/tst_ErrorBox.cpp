/*
 * Checks how an error message is completed for display and what happens when an event handler
 * throws. The text cases call errorBoxText directly from a table. The handler cases throw from
 * zero-delay timers while catchMessageBoxes records the boxes shown. They need main's
 * KavletApplication, since a plain QApplication does not catch what handlers throw.
 */
#include "MessageBoxCatcher.h"

#include "ErrorBox.h"
#include "KavletApplication.h"

#include <QtTest>

#include <stdexcept>

class TestErrorBox : public QObject {
    Q_OBJECT

private slots:
    void periodRule_data();
    void periodRule();
    void errorInAHandlerIsShownAndDispatchGoesOn();
    void errorInANestedLoopIsCaughtThere();
};

// The rows follow character order: a last character above '.' (0x2E), such as '/' (0x2F), gains a
// period, while '-' (0x2D) or '%' (0x25) does not.
void TestErrorBox::periodRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Unable to write to /x" << "Unable to write to /x.";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    QTest::newRow("period") << "Done." << "Done.";
    QTest::newRow("slash after period") << "path/" << "path/.";
    QTest::newRow("percent before period") << "100%" << "100%";
    QTest::newRow("bracket before period") << "(see log)" << "(see log)";
    QTest::newRow("exclamation") << "Stop!" << "Stop!";
    QTest::newRow("minus before period") << "a-" << "a-";
    QTest::newRow("accented letter") << QStringLiteral("possibilit") + QChar(0xE0)
                                     << QStringLiteral("possibilit") + QChar(0xE0) + QLatin1Char('.');
    QTest::newRow("empty") << "" << "";
}

void TestErrorBox::periodRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorBoxText(message), shown);
}

void TestErrorBox::errorInAHandlerIsShownAndDispatchGoesOn()
{
    bool laterEventRan = false;
    const QList<CaughtBox> boxes = catchMessageBoxes([&laterEventRan] {
        QTimer::singleShot(0, [] { throw std::runtime_error("File not found"); });
        QTimer::singleShot(30, [&laterEventRan] { laterEventRan = true; });
        // This wait runs the event loop that fires both timers. On timeout the macro returns from
        // the lambda only, so the checks below still run.
        QTRY_VERIFY(laterEventRan);
    });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Kavlet"));
    QCOMPARE(boxes[0].text, QStringLiteral("File not found."));
    QCOMPARE(boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestErrorBox::errorInANestedLoopIsCaughtThere()
{
    // A handler that lets pending events run (as a device operation does per byte) goes on
    // after an inner handler failed.
    bool outerFinished = false;
    const QList<CaughtBox> boxes = catchMessageBoxes([&outerFinished] {
        QTimer::singleShot(0, [&outerFinished] {
            QTimer::singleShot(0, [] { throw std::runtime_error("inner failure"); });
            // The inner timer throws inside this wait. If the exception passed through it,
            // outerFinished would stay false.
            QTest::qWait(100);
            outerFinished = true;
        });
        QTRY_VERIFY(outerFinished);
    });

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].text, QStringLiteral("inner failure."));
}

int main(int argc, char *argv[])
{
    KavletApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
    TestErrorBox test;
    // The number of failures becomes the exit code, so zero means success.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ErrorBox.moc"
