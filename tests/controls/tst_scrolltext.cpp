/*
 * Checks the scrolling text control TScrollText, its base TCustomScrollText and the layout
 * functions in ScrollLayout. The layout functions get plain numbers and need no widget. The
 * control is driven through ProbeScrollText, whose public ScrollTick lets a test run a pass tick
 * by tick. A pass goes from OnBegin through one OnStep per tick to OnEnd, after which a continuous
 * control starts over and another one stops its timer. Tests that tick by hand set a slow Speed
 * first, so that the control's own timer does not add ticks.
 */
#include "ScrollLayout.h"
#include "TScrollText.h"

#include <QImage>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

using TS = TCustomScrollText;

// Opens the protected machinery so a pass can be driven tick by tick.
class ProbeScrollText : public TScrollText
{
public:
    using TCustomScrollText::FBlockWidth;
    using TCustomScrollText::FLineHeight;
    using TCustomScrollText::MeasureText;
    using TCustomScrollText::ScrollTick;

    bool timerActive() const { return FScrollTimer->isActive(); }
    int timerInterval() const { return FScrollTimer->interval(); }
    // Restarting a QTimer registers a new timer under another id, so an unchanged id shows that
    // the timer was left running.
    int timerId() const { return FScrollTimer->timerId(); }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        TScrollText::paintEvent(event);
    }
};

// Builds the metrics by hand, so origin tests depend on no font. A block larger than the control
// gets 0 and not a negative offset; one of 4 x 2 in a control of 10 x 8 gets 3 and 3.
ScrollLayout::Metrics block(int width, int height, const QSize &control)
{
    ScrollLayout::Metrics m;
    m.blockWidth = width;
    m.blockHeight = height;
    m.centerX = control.width() > width ? (control.width() - width) / 2 : 0;
    m.centerY = control.height() > height ? (control.height() - height) / 2 : 0;
    return m;
}

// Counts exact matches only. Pixels blended at the edge of a letter are left out, so the figures
// serve to tell none from some.
int countPixels(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == color ? 1 : 0;
    return count;
}

} // namespace

class TestScrollText : public QObject
{
    Q_OBJECT

private slots:
    void newControlScrollsRightToLeftWithDefaults();
    void settersStoreClampedValues_data();
    void settersStoreClampedValues();
    void unchangedValuesDoNotRepaintOrRestart();
    void roundsHalfToEven_data();
    void roundsHalfToEven();
    void measuresBlockWithStyleAllowance();
    void blockOriginAlongThePath_data();
    void blockOriginAlongThePath();
    void alignsLinesInsideTheBlock();
    void raisedLetteringAddsTwiceTheDepth();
    void nonContinuousPassRunsStepsPlusOneTicks();
    void continuousPassStartsOverAtStepZero();
    void staticMidPassResumesAtTheStepReached();
    void timerDrivesAWholePass();
    void paintsBlockOnlyWhereItLies();
};

void TestScrollText::newControlScrollsRightToLeftWithDefaults()
{
    ProbeScrollText s;
    QCOMPARE(s.size(), QSize(200, 20));
    QCOMPARE(s.Items(), QStringList{"ScrollText"});
    QCOMPARE(s.ScrollDirection(), TS::sdRightToLeft);
    QCOMPARE(s.Steps(), 80);
    QCOMPARE(s.Speed(), 100);
    QCOMPARE(s.Continuous(), true);
    QCOMPARE(s.TextStyle(), TS::tsNormal);
    QCOMPARE(s.Depth(), 1);
    QCOMPARE(s.Alignment(), TS::taCenter);
    QCOMPARE(s.Color(), s.palette().color(QPalette::Button));
    QCOMPARE(s.FontColor(), QColor(Qt::black));
    QCOMPARE(s.font().pointSize(), 10);
    QCOMPARE(s.CurrentStep(), 0);
    // The timer runs from construction on, before the control is shown. Tests therefore slow it
    // down or stop it before they count ticks or paints.
    QVERIFY(s.timerActive());
    QCOMPARE(s.timerInterval(), 100);
}

void TestScrollText::settersStoreClampedValues_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");

    // Speed is held between 1 and 1000, and the Steps rows show a lower limit of 1. Values at the
    // limits and between them are stored unchanged.
    QTest::newRow("Speed 0") << QByteArray("Speed") << QVariant(0) << QVariant(1);
    QTest::newRow("Speed -7") << QByteArray("Speed") << QVariant(-7) << QVariant(1);
    QTest::newRow("Speed 1") << QByteArray("Speed") << QVariant(1) << QVariant(1);
    QTest::newRow("Speed 1000") << QByteArray("Speed") << QVariant(1000) << QVariant(1000);
    QTest::newRow("Speed 5000") << QByteArray("Speed") << QVariant(5000) << QVariant(1000);
    QTest::newRow("Steps 0") << QByteArray("Steps") << QVariant(0) << QVariant(1);
    QTest::newRow("Steps -3") << QByteArray("Steps") << QVariant(-3) << QVariant(1);
    QTest::newRow("Steps 5") << QByteArray("Steps") << QVariant(5) << QVariant(5);
    QTest::newRow("Depth 3") << QByteArray("Depth") << QVariant(3) << QVariant(3);
    QTest::newRow("Items") << QByteArray("Items") << QVariant(QStringList{"a", "b"})
                           << QVariant(QStringList{"a", "b"});
}

void TestScrollText::settersStoreClampedValues()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);

    ProbeScrollText s;
    QVERIFY(s.setProperty(property, value));
    QCOMPARE(s.property(property), stored);
    // Speed is also the timer's interval in milliseconds, so the clamped value has to arrive there
    // as well as in the property.
    if (property == "Speed")
        QCOMPARE(s.timerInterval(), stored.toInt());
}

void TestScrollText::unchangedValuesDoNotRepaintOrRestart()
{
    ProbeScrollText s;
    s.setScrollDirection(TS::sdStatic); // no ticks repainting behind the test's back
    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    QTRY_VERIFY(s.paints > 0);
    // Lets paints still pending from showing the window finish, so that they are not counted
    // against the setters below.
    QTest::qWait(20);

    const int paintsBefore = s.paints;
    s.setTextStyle(TS::tsNormal);
    s.setDepth(1);
    s.setAlignment(TS::taCenter);
    s.setColor(s.Color());
    s.setFontColor(Qt::black);
    // A requested repaint is delivered by the event loop. Without this wait the count would stay
    // the same even if one of the setters had asked for a repaint.
    QTest::qWait(20);
    QCOMPARE(s.paints, paintsBefore);

    // The counter-check: a real change does paint, so the unchanged count above is not due to a
    // window that has stopped painting.
    s.setTextStyle(TS::tsLowered);
    QTRY_VERIFY(s.paints > paintsBefore);

    // A running timer keeps its phase when Speed is given its present value again.
    s.setScrollDirection(TS::sdRightToLeft);
    const int id = s.timerId();
    s.setSpeed(100);
    QCOMPARE(s.timerId(), id);
    s.setSpeed(250);
    QCOMPARE(s.timerInterval(), 250);
}

void TestScrollText::roundsHalfToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("nearest");
    // A tie goes to the even neighbour, so 1.5 and 2.5 both give 2 and -2.5 gives -2. The values
    // ending in .5 are exact in binary, which makes them true ties; 2.4999 and 2.5001 show that
    // anything else rounds to the nearest.
    QTest::newRow("0.5") << 0.5 << 0;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("10.5") << 10.5 << 10;
    QTest::newRow("2.4999") << 2.4999 << 2;
    QTest::newRow("2.5001") << 2.5001 << 3;
    QTest::newRow("-0.5") << -0.5 << 0;
    QTest::newRow("-1.5") << -1.5 << -2;
    QTest::newRow("-3.5") << -3.5 << -4;
    QTest::newRow("-2.5") << -2.5 << -2;
}

void TestScrollText::roundsHalfToEven()
{
    QFETCH(double, value);
    QFETCH(int, nearest);
    QCOMPARE(ScrollLayout::roundHalfEven(value), nearest);
}

void TestScrollText::measuresBlockWithStyleAllowance()
{
    const QSize control(200, 113);
    // Font height 16 with 3 px internal leading: lines are 19 px apart.
    auto m = ScrollLayout::measure(16, 3, {50, 80}, TS::tsNormal, 1, control);
    QCOMPARE(m.lineHeight, 19);
    QCOMPARE(m.blockWidth, 80);
    QCOMPARE(m.blockHeight, 38);
    QCOMPARE(m.centerX, 60);
    QCOMPARE(m.centerY, 37);

    // Lowered lettering adds twice the depth to line height and width: 19 + 4 = 23 and 80 + 4 =
    // 84. tsShaddow below adds the depth once: 19 + 3 = 22 and 80 + 3 = 83.
    m = ScrollLayout::measure(16, 3, {50, 80}, TS::tsLowered, 2, control);
    QCOMPARE(m.lineHeight, 23);
    QCOMPARE(m.blockWidth, 84);

    m = ScrollLayout::measure(16, 3, {50, 80}, TS::tsShaddow, 3, control);
    QCOMPARE(m.lineHeight, 22);
    QCOMPARE(m.blockWidth, 83);

    // A block larger than the control is not centred.
    m = ScrollLayout::measure(16, 3, {250}, TS::tsNormal, 1, QSize(200, 10));
    QCOMPARE(m.centerX, 0);
    QCOMPARE(m.centerY, 0);

    // With no lines the width stays 0, and the allowance for raised lettering is not added.
    m = ScrollLayout::measure(16, 3, {}, TS::tsRaised, 1, control);
    QCOMPARE(m.blockWidth, 0);
    QCOMPARE(m.blockHeight, 0);
}

void TestScrollText::blockOriginAlongThePath_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("step");
    QTest::addColumn<QPoint>("origin");

    // Control 10 x 8, block 4 x 2 (centre 3, 3), 4 steps: the paths are 14 and 10 px long,
    // so steps 1 and 3 land on halves.
    QTest::newRow("RTL first") << int(TS::sdRightToLeft) << 0 << QPoint(10, 3);
    // The number in a row name is the distance before the block's size is taken off. Here (4 - 1)
    // * 14 / 4 = 10.5 rounds to 10, and 10 - 4 gives 6.
    QTest::newRow("RTL 10.5") << int(TS::sdRightToLeft) << 1 << QPoint(6, 3);
    QTest::newRow("RTL middle") << int(TS::sdRightToLeft) << 2 << QPoint(3, 3);
    QTest::newRow("RTL last") << int(TS::sdRightToLeft) << 4 << QPoint(-4, 3);
    // A pass makes one step more than Steps, so a position past the end must work too: -1 * 3.5 =
    // -3.5 rounds to -4, and -4 - 4 gives -8.
    QTest::newRow("RTL beyond, -3.5") << int(TS::sdRightToLeft) << 5 << QPoint(-8, 3);
    QTest::newRow("LTR first") << int(TS::sdLeftToRight) << 0 << QPoint(-4, 3);
    QTest::newRow("LTR 3.5") << int(TS::sdLeftToRight) << 1 << QPoint(0, 3);
    QTest::newRow("LTR middle") << int(TS::sdLeftToRight) << 2 << QPoint(3, 3);
    QTest::newRow("LTR 10.5") << int(TS::sdLeftToRight) << 3 << QPoint(6, 3);
    QTest::newRow("LTR last") << int(TS::sdLeftToRight) << 4 << QPoint(10, 3);
    QTest::newRow("TTB first") << int(TS::sdTopToBottom) << 0 << QPoint(3, -2);
    // The vertical path is 8 + 2 = 10 px, or 2.5 a step: 2.5 rounds to 2, less the block height of
    // 2 gives 0. At step 3, 7.5 rounds to 8 and gives 6.
    QTest::newRow("TTB 2.5") << int(TS::sdTopToBottom) << 1 << QPoint(3, 0);
    QTest::newRow("TTB middle") << int(TS::sdTopToBottom) << 2 << QPoint(3, 3);
    QTest::newRow("TTB 7.5") << int(TS::sdTopToBottom) << 3 << QPoint(3, 6);
    QTest::newRow("TTB last") << int(TS::sdTopToBottom) << 4 << QPoint(3, 8);
    QTest::newRow("BTT first") << int(TS::sdBottomToTop) << 0 << QPoint(3, 8);
    QTest::newRow("BTT 7.5") << int(TS::sdBottomToTop) << 1 << QPoint(3, 6);
    QTest::newRow("BTT middle") << int(TS::sdBottomToTop) << 2 << QPoint(3, 3);
    QTest::newRow("BTT 2.5") << int(TS::sdBottomToTop) << 3 << QPoint(3, 0);
    QTest::newRow("BTT last") << int(TS::sdBottomToTop) << 4 << QPoint(3, -2);
    QTest::newRow("static any step") << int(TS::sdStatic) << 1 << QPoint(3, 3);
}

void TestScrollText::blockOriginAlongThePath()
{
    QFETCH(int, direction);
    QFETCH(int, step);
    QFETCH(QPoint, origin);

    const QSize control(10, 8);
    const auto m = block(4, 2, control);
    QCOMPARE(ScrollLayout::blockOrigin(TS::TScrollDirection(direction), step, 4, m, control),
             origin);
}

void TestScrollText::alignsLinesInsideTheBlock()
{
    // Half of the free width, with ties going to the even number as for the block's origin: 41 / 2
    // = 20.5 becomes 20 and 43 / 2 = 21.5 becomes 22.
    QCOMPARE(ScrollLayout::lineOffset(TS::taCenter, 81, 40), 20); // 20.5
    QCOMPARE(ScrollLayout::lineOffset(TS::taCenter, 83, 40), 22); // 21.5
    QCOMPARE(ScrollLayout::lineOffset(TS::taRightJustify, 81, 40), 41);
    QCOMPARE(ScrollLayout::lineOffset(TS::taLeftJustify, 81, 40), 0);
}

void TestScrollText::raisedLetteringAddsTwiceTheDepth()
{
    ProbeScrollText s;
    s.setItems({"Kavlet", "a longer credit line"});
    s.MeasureText();
    // The real sizes depend on the fonts installed, so they are kept as a base and only the
    // differences are checked.
    const int lineHeight = s.FLineHeight;
    const int blockWidth = s.FBlockWidth;
    QVERIFY(lineHeight > 0 && blockWidth > 0);

    s.setTextStyle(TS::tsRaised);
    s.MeasureText();
    // Depth is 1 by default, so twice the depth is 2 pixels.
    QCOMPARE(s.FLineHeight, lineHeight + 2);
    QCOMPARE(s.FBlockWidth, blockWidth + 2);

    // A font change is measured again.
    QFont bigger = s.font();
    bigger.setPixelSize(40);
    s.setFont(bigger);
    // MeasureText is not called by hand this time: setting the font has to bring the new line
    // height by itself.
    QVERIFY(s.FLineHeight > lineHeight + 2);
}

void TestScrollText::nonContinuousPassRunsStepsPlusOneTicks()
{
    ProbeScrollText s;
    s.setSpeed(1000); // the test ticks by hand, long before the timer would
    s.setSteps(5);
    s.setContinuous(false);
    s.setScrollDirection(TS::sdBottomToTop);
    QStringList events;
    connect(&s, &TS::OnBegin, this, [&](QObject *sender) {
        QCOMPARE(sender, &s);
        events << "begin";
    });
    connect(&s, &TS::OnStep, this, [&](QObject *sender) {
        QCOMPARE(sender, &s);
        // CurrentStep has already moved on when OnStep is emitted, so the first number recorded is
        // 1 and not 0.
        events << QString::number(s.CurrentStep());
    });
    connect(&s, &TS::OnEnd, this, [&](QObject *sender) {
        QCOMPARE(sender, &s);
        events << "end";
    });

    // Steps is 5 and the pass takes 6 ticks. The first tick emits OnBegin before its OnStep, and
    // the sixth emits OnStep with 6 and then OnEnd, which makes 8 events.
    for (int tick = 0; tick < 6; ++tick)
        s.ScrollTick();
    QCOMPARE(events, QStringList({"begin", "1", "2", "3", "4", "5", "6", "end"}));
    QCOMPARE(s.CurrentStep(), 0);
    QVERIFY(!s.timerActive());

    // A late tick after the stop does nothing.
    s.ScrollTick();
    QCOMPARE(events.size(), 8);

    // Setting the present direction starts a new pass.
    s.setScrollDirection(TS::sdBottomToTop);
    QVERIFY(s.timerActive());
    s.ScrollTick();
    QCOMPARE(events.mid(8), QStringList({"begin", "1"}));
}

void TestScrollText::continuousPassStartsOverAtStepZero()
{
    ProbeScrollText s;
    s.setSpeed(1000);
    s.setSteps(2);
    QSignalSpy begins(&s, &TS::OnBegin);
    QSignalSpy ends(&s, &TS::OnEnd);

    // Steps 2 means 3 ticks a pass, and Continuous is on by default.
    for (int tick = 0; tick < 3; ++tick)
        s.ScrollTick();
    QCOMPARE(ends.count(), 1);
    QCOMPARE(s.CurrentStep(), 0);
    QVERIFY(s.timerActive());
    // The first tick of the new pass emits OnBegin, not the tick that ended the old one, so the
    // count reaches 2 only now.
    s.ScrollTick();
    QCOMPARE(begins.count(), 2);
    QCOMPARE(s.CurrentStep(), 1);

    // Turning Continuous off mid-pass finishes this pass and stops.
    s.setContinuous(false);
    s.ScrollTick();
    s.ScrollTick();
    QVERIFY(!s.timerActive());
    // Turning it back on while stopped starts a pass again.
    s.setContinuous(true);
    QVERIFY(s.timerActive());
}

void TestScrollText::staticMidPassResumesAtTheStepReached()
{
    ProbeScrollText s;
    s.setSpeed(1000);
    s.setSteps(10);
    QSignalSpy begins(&s, &TS::OnBegin);
    for (int tick = 0; tick < 3; ++tick)
        s.ScrollTick();

    s.setScrollDirection(TS::sdStatic);
    QVERIFY(!s.timerActive());
    // sdStatic stops the timer but keeps the step, unlike the end of a pass, which sets it back to
    // 0.
    QCOMPARE(s.CurrentStep(), 3);
    s.ScrollTick(); // ignored while stopped
    QCOMPARE(s.CurrentStep(), 3);

    s.setScrollDirection(TS::sdLeftToRight);
    QVERIFY(s.timerActive());
    s.ScrollTick();
    QCOMPARE(s.CurrentStep(), 4);
    // The interrupted pass goes on from step 3, even in another direction, so OnBegin is not
    // emitted a second time.
    QCOMPARE(begins.count(), 1);
}

void TestScrollText::timerDrivesAWholePass()
{
    ProbeScrollText s;
    s.setSteps(5);
    s.setSpeed(1);
    s.setContinuous(false);
    QSignalSpy begins(&s, &TS::OnBegin);
    QSignalSpy steps(&s, &TS::OnStep);
    QSignalSpy ends(&s, &TS::OnEnd);
    s.show();

    QTRY_COMPARE(ends.count(), 1);
    QCOMPARE(begins.count(), 1);
    QCOMPARE(steps.count(), 6);
    // A lower limit and not an exact count, because showing the window brings paints of its own on
    // top of those from the six steps.
    QCOMPARE(s.paints >= 6, true);
    // Far longer than the 1 ms interval, so a timer that had not stopped would add steps and fail
    // the next check.
    QTest::qWait(20);
    QCOMPARE(steps.count(), 6);
}

void TestScrollText::paintsBlockOnlyWhereItLies()
{
    ProbeScrollText s;
    s.setSpeed(1000);
    s.setSteps(2);
    s.setContinuous(false);
    s.setColor(Qt::white);
    s.setFontColor(Qt::blue);
    // Red and green stand in for the two bevel colours of raised lettering, so each copy can be
    // told from the blue text and the white ground by colour alone.
    QPalette palette = s.palette();
    palette.setColor(QPalette::Light, Qt::red);
    palette.setColor(QPalette::Dark, Qt::green);
    s.setPalette(palette);
    s.setTextStyle(TS::tsRaised);
    s.setDepth(2);
    s.resize(200, 40);

    // After a finished pass the block waits outside the control.
    for (int tick = 0; tick < 3; ++tick)
        s.ScrollTick();
    QImage image = s.grab().toImage();
    QCOMPARE(countPixels(image, Qt::white), image.width() * image.height());

    // Centred, all three copies of the lettering show, highlight above the shadow.
    s.setScrollDirection(TS::sdStatic);
    image = s.grab().toImage();
    QVERIFY(countPixels(image, Qt::blue) > 0);
    QVERIFY(countPixels(image, Qt::red) > 0);
    QVERIFY(countPixels(image, Qt::green) > 0);
    // Scans row by row from the top, so the first match has the smallest y. A colour that is
    // missing gives -1, which would count as topmost; the checks above make sure that all three
    // are present.
    auto topmost = [&image](const QColor &color) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == color)
                    return y;
        return -1;
    };
    // y grows downwards, so the smaller value is the higher one on the screen.
    QVERIFY(topmost(Qt::red) < topmost(Qt::green));
}

QTEST_MAIN(TestScrollText)
#include "tst_scrolltext.moc"
