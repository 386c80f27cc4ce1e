#include "TALed.h"

#include <QElapsedTimer>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QRgb KeyGreen = qRgb(0, 255, 0);

class CountingLed : public TALed
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        TALed::paintEvent(event);
    }
};

QImage shot(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Images are RGB32, so pixels carry a full alpha like qRgb() does.
QRgb centre(QWidget &widget)
{
    const QImage image = shot(widget);
    return image.pixel(image.width() / 2, image.height() / 2);
}

void showAndWait(QWidget &widget)
{
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

} // namespace

class TestALed : public QObject
{
    Q_OBJECT

private slots:
    void newLedIsUnlitSilverSmall();
    void imagesRecolourOnlyTheBody_data();
    void imagesRecolourOnlyTheBody();
    void blinksLitFirstThenTogglesEachInterval();
    void valueFalseFreesTheTimerAndShowsUnlit();
    void unchangedValueOrBlinkDoesNothing();
    void blinkOffWhileLitStopsOnLitImage();
    void colourChangeWhileBlinkingRestartsLit();
    void intervalChangeAppliesToRunningTimer();
    void handlerMayStopBlinkInsideTick();
    void mouseSignalsCarryTheSender();
};

void TestALed::newLedIsUnlitSilverSmall()
{
    TALed led;
    QCOMPARE(led.size(), QSize(15, 15));
    QCOMPARE(led.TrueColor(), QColor(0, 255, 0));
    QCOMPARE(led.FalseColor(), QColor(192, 192, 192));
    QVERIFY(led.Blink());
    QVERIFY(!led.Value());
    QCOMPARE(led.Interval(), 1000);
    QCOMPARE(led.LEDStyle(), TALed::LEDSmall);
    QCOMPARE(led.shownImage(), 1);
    QVERIFY(!led.isBlinking());
    QCOMPARE(centre(led), qRgb(192, 192, 192));
}

void TestALed::imagesRecolourOnlyTheBody_data()
{
    QTest::addColumn<TALed::TLEDStyle>("style");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << TALed::LEDSmall << ":/ALEDSM" << QSize(15, 15);
    QTest::newRow("large") << TALed::LEDLarge << ":/ALEDLG" << QSize(22, 22);
    QTest::newRow("square small") << TALed::LEDSqSmall << ":/ALEDSQSM" << QSize(16, 16);
    QTest::newRow("square large") << TALed::LEDSqLarge << ":/ALEDSQLG" << QSize(22, 22);
    QTest::newRow("vertical") << TALed::LEDVertical << ":/ALEDVT" << QSize(14, 22);
    QTest::newRow("horizontal") << TALed::LEDHorizontal << ":/ALEDHZ" << QSize(22, 14);
}

// Every key-green pixel is part of the body and takes the colour; every other pixel (frame,
// ground, glint) keeps the colour of the artwork.
void TestALed::imagesRecolourOnlyTheBody()
{
    QFETCH(TALed::TLEDStyle, style);
    QFETCH(QString, resource);
    QFETCH(QSize, size);

    TALed led;
    led.setBlink(false);
    led.setLEDStyle(style);
    QCOMPARE(led.size(), size);
    led.resize(40, 40);
    led.setTrueColor(QColor(200, 0, 0));
    led.setFalseColor(QColor(0, 0, 200));
    QCOMPARE(led.size(), size); // a rebuild takes the image's size again

    const QImage art = QImage(resource).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(art.size(), size);
    QCOMPARE(art.pixel(size.width() / 2, size.height() / 2), KeyGreen);

    const QImage unlit = shot(led);
    led.setValue(true);
    const QImage lit = shot(led);
    int body = 0;
    int kept = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb original = art.pixel(x, y);
            if (original == KeyGreen) {
                ++body;
                QCOMPARE(lit.pixel(x, y), qRgb(200, 0, 0));
                QCOMPARE(unlit.pixel(x, y), qRgb(0, 0, 200));
            } else {
                ++kept;
                QCOMPARE(lit.pixel(x, y), original);
                QCOMPARE(unlit.pixel(x, y), original);
            }
        }
    }
    QVERIFY(body > 0);
    QVERIFY(kept > 0);
}

void TestALed::blinksLitFirstThenTogglesEachInterval()
{
    TALed led;
    led.setTrueColor(QColor(255, 0, 0));
    led.setInterval(40);
    QSignalSpy ticks(&led, &TALed::OnTimer);

    QElapsedTimer clock;
    clock.start();
    led.setValue(true);
    QCOMPARE(led.shownImage(), 0);
    QVERIFY(led.isBlinking());
    QCOMPARE(ticks.count(), 0);

    QVERIFY(ticks.wait(2000));
    QCOMPARE(ticks.count(), 1);
    QVERIFY(clock.elapsed() >= 30);
    QCOMPARE(led.shownImage(), 1);
    QCOMPARE(centre(led), qRgb(192, 192, 192));
    QCOMPARE(ticks.at(0).at(0).value<QObject *>(), &led);

    QVERIFY(ticks.wait(2000));
    QCOMPARE(ticks.count(), 2);
    QCOMPARE(led.shownImage(), 0);
    QCOMPARE(centre(led), qRgb(255, 0, 0));
}

void TestALed::valueFalseFreesTheTimerAndShowsUnlit()
{
    TALed led;
    led.setInterval(20);
    led.setValue(true);
    QCOMPARE(led.findChildren<QTimer *>().size(), 1);

    led.setValue(false);
    QVERIFY(!led.isBlinking());
    QVERIFY(led.findChildren<QTimer *>().isEmpty());
    QCOMPARE(led.shownImage(), 1);
    QSignalSpy ticks(&led, &TALed::OnTimer);
    QTest::qWait(60);
    QCOMPARE(ticks.count(), 0);
}

void TestALed::unchangedValueOrBlinkDoesNothing()
{
    CountingLed led;
    showAndWait(led);
    led.paints = 0;

    led.setValue(false);
    led.setBlink(true);
    QCOMPARE(led.paints, 0);
    QVERIFY(!led.isBlinking());

    led.setValue(true);
    QVERIFY(led.paints >= 1); // drawn at once, not deferred
    const QTimer *timer = led.blinkTimer();
    QVERIFY(timer);
    led.paints = 0;
    led.setValue(true);
    led.setBlink(true);
    QCOMPARE(led.paints, 0);
    QCOMPARE(led.blinkTimer(), timer);
}

void TestALed::blinkOffWhileLitStopsOnLitImage()
{
    TALed led;
    led.setInterval(20);
    QSignalSpy ticks(&led, &TALed::OnTimer);
    led.setValue(true);
    QVERIFY(ticks.wait(2000));
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(led.shownImage(), 1);

    led.setBlink(false);
    QVERIFY(!led.isBlinking());
    QCOMPARE(led.shownImage(), 0);

    led.setValue(false);
    led.setValue(true);
    QVERIFY(!led.isBlinking()); // steady lit
    QCOMPARE(led.shownImage(), 0);
}

void TestALed::colourChangeWhileBlinkingRestartsLit()
{
    TALed led;
    led.setInterval(20);
    QSignalSpy ticks(&led, &TALed::OnTimer);
    led.setValue(true);
    QVERIFY(ticks.wait(2000));
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(led.shownImage(), 1);
    led.resize(50, 50);

    led.setTrueColor(QColor(0, 0, 255));
    QVERIFY(led.isBlinking());
    QVERIFY(led.Blink());
    QCOMPARE(led.shownImage(), 0);
    QCOMPARE(led.size(), QSize(15, 15));
    QCOMPARE(centre(led), qRgb(0, 0, 255));

    // A style change keeps the running timer and its phase.
    const QTimer *timer = led.blinkTimer();
    led.setLEDStyle(TALed::LEDVertical);
    QCOMPARE(led.blinkTimer(), timer);
    QCOMPARE(led.size(), QSize(14, 22));
}

void TestALed::intervalChangeAppliesToRunningTimer()
{
    TALed led;
    led.setInterval(25);
    QVERIFY(!led.isBlinking()); // only stored while not blinking
    led.setInterval(5000);
    led.setValue(true);
    QCOMPARE(led.blinkTimer()->interval(), 5000);

    QSignalSpy ticks(&led, &TALed::OnTimer);
    led.setInterval(20);
    QCOMPARE(led.Interval(), 20);
    QCOMPARE(led.blinkTimer()->interval(), 20);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 1, 1000);

    // No positive interval gives no ticks at all; the timer stays until the blink stops.
    led.setInterval(0);
    QVERIFY(led.isBlinking());
    const int before = ticks.count();
    QTest::qWait(50);
    QCOMPARE(ticks.count(), before);
    led.setInterval(20);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() > before, 1000);
}

void TestALed::handlerMayStopBlinkInsideTick()
{
    TALed led;
    led.setInterval(20);
    connect(&led, &TALed::OnTimer, &led, [&led] { led.setValue(false); });
    led.setValue(true);
    QTRY_VERIFY_WITH_TIMEOUT(!led.Value(), 2000);
    QVERIFY(!led.isBlinking());
    QCOMPARE(led.shownImage(), 1);
    QTRY_VERIFY(led.findChildren<QTimer *>().isEmpty());
}

void TestALed::mouseSignalsCarryTheSender()
{
    TALed led;
    showAndWait(led);
    QSignalSpy enter(&led, &TALed::OnMouseEnter);
    QSignalSpy leave(&led, &TALed::OnMouseLeave);
    QSignalSpy click(&led, &TALed::OnClick);

    QEnterEvent entering(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QCoreApplication::sendEvent(&led, &entering);
    QEvent leaving(QEvent::Leave);
    QCoreApplication::sendEvent(&led, &leaving);
    QTest::mouseClick(&led, Qt::LeftButton, {}, QPoint(5, 5));

    QCOMPARE(enter.count(), 1);
    QCOMPARE(leave.count(), 1);
    QCOMPARE(click.count(), 1);
    QCOMPARE(enter.at(0).at(0).value<QObject *>(), &led);
    QCOMPARE(leave.at(0).at(0).value<QObject *>(), &led);
    QCOMPARE(click.at(0).at(0).value<QObject *>(), &led);
}

QTEST_MAIN(TestALed)
#include "tst_aled.moc"
