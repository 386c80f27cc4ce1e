#include "UpDownControl.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

class TestUpDownControl : public QObject {
    Q_OBJECT

private slots:
    void clicksMoveWithinTheRangeAndReportOnlyChanges();
};

void TestUpDownControl::clicksMoveWithinTheRangeAndReportOnlyChanges()
{
    UpDownControl upDown;
    upDown.resize(25, 33);
    upDown.setMin(0);
    upDown.setMax(100);
    upDown.show();
    QSignalSpy clicks(&upDown, &UpDownControl::Click);

    QTest::mouseClick(upDown.downButton(), Qt::LeftButton);
    QCOMPARE(upDown.Position(), 0);
    QCOMPARE(clicks.count(), 0); // no wrap, no event at the lower end

    QTest::mouseClick(upDown.upButton(), Qt::LeftButton);
    QCOMPARE(upDown.Position(), 1);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks[0][0].value<QObject *>(), &upDown);
    QCOMPARE(clicks[0][1].value<UpDownControl::Button>(), UpDownControl::btNext);

    upDown.setPosition(100); // set by the program: no event
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(upDown.upButton(), Qt::LeftButton);
    QCOMPARE(upDown.Position(), 100);
    QCOMPARE(clicks.count(), 1);

    QTest::mouseClick(upDown.downButton(), Qt::LeftButton);
    QCOMPARE(upDown.Position(), 99);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks[1][1].value<UpDownControl::Button>(), UpDownControl::btPrev);

    upDown.setPosition(250);
    QCOMPARE(upDown.Position(), 100);
}

QTEST_MAIN(TestUpDownControl)
#include "tst_UpDownControl.moc"
