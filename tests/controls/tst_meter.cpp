/*
 * Checks the TNeatoMeter bar, the MeterGeometry functions behind it and the TileBitmap routine.
 * Value tests set Total, Completed and Percent in turn and look at how each change adjusts the
 * others. Painting tests grab the widget into an RGB32 image and compare single pixels, or the set
 * of colours found in a rectangle, with the parts that innerRect and meterParts give for the same
 * settings. CountingMeter counts paint events, to tell setters that repaint from calls that change
 * nothing visible.
 */
#include "DTUtil.h"
#include "MeterGeometry.h"
#include "TNeatoMeter.h"

#include <QPainter>
#include <QSet>
#include <QTest>

namespace {

// Paints just as the base class does and counts the calls. Showing a window causes a number of
// paints that is not fixed, so tests compare the count before and after a change and not its
// absolute value.
class CountingMeter : public TNeatoMeter
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        TNeatoMeter::paintEvent(event);
    }
};

// grab() renders the widget even if it was never shown, so most tests here need no window. They
// read the image with widget coordinates, which holds at a device pixel ratio of 1.
QImage shot(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Images here are RGB32, so every pixel carries a full alpha like qRgb() does.
QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y);
}

// QRect's right() and bottom() lie inside the rectangle, hence the <= in both loops. Comparing the
// result with a set of one colour checks each pixel of the rectangle, and rect has to lie within
// the image.
QSet<QRgb> coloursIn(const QImage &image, const QRect &rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(at(image, x, y));
    return colours;
}

// Distinct bevel and frame colours, so every ring pixel tells which colour it got.
void usePlainPalette(QWidget &widget)
{
    QPalette palette = widget.palette();
    // These three colours have to stay equal to the Light, Dark and Frame constants below, which
    // the pixel checks compare with.
    palette.setColor(QPalette::Light, QColor(255, 220, 220));
    palette.setColor(QPalette::Dark, QColor(90, 0, 0));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 90));
    widget.setPalette(palette);
}

const QRgb Light = qRgb(255, 220, 220);
const QRgb Dark = qRgb(90, 0, 0);
const QRgb Frame = qRgb(0, 0, 90);
// Fore and Back are the meter's default colours, as defaults() confirms, so they hold in tests
// that leave the palette alone. Light, Dark and Frame hold only after usePlainPalette.
const QRgb Fore = qRgb(0, 0, 255);
const QRgb Back = qRgb(255, 255, 255);

} // namespace

class TestMeter : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void valueModel_data();
    void valueModel();
    void repaintsOnlyOnVisibleChange();
    void bevelAndBorderEdges_data();
    void bevelAndBorderEdges();
    void fillEdgesPerDirection_data();
    void fillEdgesPerDirection();
    void textSwapsColoursAcrossTheBarEdge();
    void textUsesFontColourWhenAsked();
    void textChoiceAndAnchor();
    void pictureModes();
    void tileBitmapStaysInsideRect();
};

void TestMeter::defaults()
{
    TNeatoMeter m;
    usePlainPalette(m);
    QCOMPARE(m.size(), QSize(180, 25));
    QCOMPARE(m.Total(), 100);
    QCOMPARE(m.Completed(), 50);
    QCOMPARE(m.Percent(), 50);
    QVERIFY(m.ShowPercent());
    QVERIFY(m.Caption().isEmpty());
    QCOMPARE(m.BackColor(), QColor(Qt::white));
    QCOMPARE(m.ForeColor(), QColor(0, 0, 255));
    QCOMPARE(m.BorderStyle(), TMeterBase::bsNone);
    QCOMPARE(m.FontColor(), QColor(Qt::black));
    QCOMPARE(m.BevelDepth(), 1);
    QCOMPARE(m.BevelType(), TNeatoMeter::btInset);
    QVERIFY(m.Bitmap().isNull());
    QCOMPARE(m.BitmapDrawStyle(), TNeatoMeter::dsStretch);
    QCOMPARE(m.Direction(), TNeatoMeter::mdLeftToRight);
    QCOMPARE(m.Style(), TNeatoMeter::msStandard);
    QVERIFY(!m.UseFontColor());
    // With this attribute Qt does not clear the background before a paint, so the meter's
    // paintEvent has to cover its whole area itself.
    QVERIFY(m.testAttribute(Qt::WA_OpaquePaintEvent));

    // Half of the 178 inner columns are blue, the rest white, in a one-pixel sunken bevel.
    const QImage image = shot(m);
    QCOMPARE(at(image, 0, 0), Dark);
    QCOMPARE(at(image, 179, 0), Dark);
    QCOMPARE(at(image, 0, 24), Light);
    QCOMPARE(at(image, 179, 24), Light);
    // 50 of 100 over 178 columns is 89 columns. They start at x = 1, behind the bevel, so x = 89
    // is the last blue column and x = 90 the first white one.
    QCOMPARE(at(image, 89, 1), Fore);
    QCOMPARE(at(image, 90, 1), Back);
}

void TestMeter::valueModel_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("completed");
    QTest::addColumn<int>("percent");

    // Each step is a property assignment applied in order to a new meter, which starts at Total
    // 100 and Completed 50. Here Total becomes 1, Completed is cut from 50 to 1, and Percent
    // follows as 100.
    QTest::newRow("Total 0 stores 1") << QStringList{"Total=0"} << 1 << 1 << 100;
    QTest::newRow("Completed cut to Total") << QStringList{"Completed=150"} << 100 << 100 << 100;
    QTest::newRow("lower Total cuts Completed")
        << QStringList{"Completed=100", "Total=40"} << 40 << 40 << 100;
    QTest::newRow("higher Total lowers Percent") << QStringList{"Total=200"} << 200 << 50 << 25;
    QTest::newRow("Percent limited to 100") << QStringList{"Percent=150"} << 100 << 100 << 100;
    QTest::newRow("Percent derives Completed")
        << QStringList{"Total=200", "Percent=33"} << 200 << 66 << 33;
    // 67 of 200 is 33.5 percent, and the fraction is dropped. In the row above, Percent 33 of 200
    // sets Completed to 66, so two values of Completed share one Percent.
    QTest::newRow("Completed derives Percent")
        << QStringList{"Total=200", "Percent=33", "Completed=67"} << 200 << 67 << 33;
    // Only the upper limit is enforced. Negative values are stored as given, and fillLength turns
    // them into an empty bar, as textChoiceAndAnchor checks.
    QTest::newRow("negative Completed stored") << QStringList{"Completed=-5"} << 100 << -5 << -5;
    QTest::newRow("negative Percent stored") << QStringList{"Percent=-7"} << 100 << -7 << -7;
    // 1500000000 * 100 does not fit in a 32-bit int, whose maximum is 2147483647, so the
    // percentage has to be worked out in a wider type to arrive at 75.
    QTest::newRow("large values do not overflow")
        << QStringList{"Total=2000000000", "Completed=1500000000"} << 2000000000 << 1500000000
        << 75;
}

void TestMeter::valueModel()
{
    QFETCH(QStringList, steps);
    QFETCH(int, total);
    QFETCH(int, completed);
    QFETCH(int, percent);

    TNeatoMeter m;
    for (const QString &step : steps) {
        const QStringList parts = step.split('=');
        // setProperty returns false for a name that is not a declared property, so a misspelt step
        // fails here and is not silently skipped.
        QVERIFY(m.setProperty(parts[0].toLatin1().constData(), parts[1].toInt()));
    }
    QCOMPARE(m.Total(), total);
    QCOMPARE(m.Completed(), completed);
    QCOMPARE(m.Percent(), percent);
}

// Each setter paints synchronously (no event loop between call and count) or not at all.
void TestMeter::repaintsOnlyOnVisibleChange()
{
    CountingMeter m;
    m.show();
    // A hidden widget is not painted, so the window has to be up before paints are counted.
    QVERIFY(QTest::qWaitForWindowExposed(&m));
    m.setTotal(200);
    // Percent 33 of 200 puts Completed at 66. Raising it to 67 gives 33.5, still shown as 33,
    // which is why the first change below must not paint.
    m.setPercent(33);

    const auto paintsFor = [&m](const std::function<void()> &change) {
        const int before = m.paints;
        change();
        return m.paints - before;
    };
    QCOMPARE(paintsFor([&] { m.setCompleted(67); }), 0); // Percent stays 33
    QCOMPARE(paintsFor([&] { m.setCompleted(100); }), 1);
    QCOMPARE(paintsFor([&] { m.setPercent(50); }), 0);   // unchanged
    QCOMPARE(paintsFor([&] { m.setPercent(60); }), 1);
    QCOMPARE(paintsFor([&] { m.setForeColor(QColor(0, 255, 0)); }), 1);
    QCOMPARE(paintsFor([&] { m.setForeColor(QColor(0, 255, 0)); }), 0);
    QCOMPARE(paintsFor([&] { m.setCaption("Operation completed"); }), 1);
    QCOMPARE(paintsFor([&] { m.setCaption("Operation completed"); }), 0);
    QCOMPARE(paintsFor([&] { m.setBevelDepth(4); }), 1);
    QCOMPARE(paintsFor([&] { m.setUseFontColor(true); }), 1);
    QCOMPARE(paintsFor([&] { m.setDirection(TNeatoMeter::mdBottomToTop); }), 1);
    QCOMPARE(paintsFor([&] { m.setDirection(TNeatoMeter::mdBottomToTop); }), 0);
}

void TestMeter::bevelAndBorderEdges_data()
{
    QTest::addColumn<TMeterBase::TBorderStyle>("border");
    QTest::addColumn<TNeatoMeter::TBevelType>("type");
    QTest::addColumn<int>("shrink");

    // shrink is the loss over both sides together: a bevel of depth 4 takes 2 * 4 = 8 and the
    // border 2 more. Without a bevel the depth does not count, which leaves 2.
    QTest::newRow("inset") << TMeterBase::bsNone << TNeatoMeter::btInset << 8;
    QTest::newRow("inset + border") << TMeterBase::bsSingle << TNeatoMeter::btInset << 10;
    QTest::newRow("raised") << TMeterBase::bsNone << TNeatoMeter::btRaised << 8;
    QTest::newRow("no bevel + border") << TMeterBase::bsSingle << TNeatoMeter::btNone << 2;
}

// BevelDepth 4: ring k has its bottom row, right column and both bottom corners in the first
// colour, its top row, left column and both top corners in the second.
void TestMeter::bevelAndBorderEdges()
{
    QFETCH(TMeterBase::TBorderStyle, border);
    QFETCH(TNeatoMeter::TBevelType, type);
    QFETCH(int, shrink);

    TNeatoMeter m;
    usePlainPalette(m);
    // With no text and an empty bar the inside has a single colour, so the last check can demand
    // Back alone and would catch a bevel line that strays inwards.
    m.setShowPercent(false);
    m.setCompleted(0);
    m.setBevelDepth(4);
    m.setBevelType(type);
    m.setBorderStyle(border);

    const QRect inner = MeterGeometry::innerRect(m.rect(), border, 4, type);
    QCOMPARE(inner, QRect(shrink / 2, shrink / 2, 180 - shrink, 25 - shrink));

    const QImage image = shot(m);
    const int w = 180, h = 25, midX = 90, midY = 12;
    // Counts rings from the outer edge inwards. The border, if there is one, takes ring 0 and the
    // bevel then starts at ring 1.
    int k = 0;
    if (border == TMeterBase::bsSingle) {
        for (const QPoint &p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1),
                                QPoint(w - 1, h - 1), QPoint(midX, 0), QPoint(0, midY)})
            QCOMPARE(at(image, p.x(), p.y()), Frame);
        k = 1;
    }
    if (type != TNeatoMeter::btNone) {
        // An inset bevel is light at the bottom and right and dark at the top and left; a raised
        // one swaps the two.
        const QRgb first = type == TNeatoMeter::btInset ? Light : Dark;
        const QRgb second = type == TNeatoMeter::btInset ? Dark : Light;
        for (int ring = 0; ring < 4; ++ring, ++k) {
            QCOMPARE(at(image, midX, h - 1 - k), first);
            QCOMPARE(at(image, w - 1 - k, midY), first);
            QCOMPARE(at(image, k, h - 1 - k), first);
            QCOMPARE(at(image, w - 1 - k, h - 1 - k), first);
            QCOMPARE(at(image, midX, k), second);
            QCOMPARE(at(image, k, midY), second);
            QCOMPARE(at(image, k, k), second);
            QCOMPARE(at(image, w - 1 - k, k), second);
        }
    }
    QCOMPARE(coloursIn(image, inner), QSet<QRgb>{Back});
}

void TestMeter::fillEdgesPerDirection_data()
{
    QTest::addColumn<TNeatoMeter::TMeterDirection>("direction");
    QTest::addColumn<QRect>("filled");

    // 109 x 45 with two bevel rings: inner (2,2) 105 x 41; 3/7 of it is 45 columns or 17 rows.
    QTest::newRow("left to right") << TNeatoMeter::mdLeftToRight << QRect(2, 2, 45, 41);
    // The bar ends at the far inner edge: 2 + 105 - 45 = 62. Bottom to top works alike with rows:
    // 41 * 3 / 7 is 17.57, cut to 17, and 2 + 41 - 17 = 26.
    QTest::newRow("right to left") << TNeatoMeter::mdRightToLeft << QRect(62, 2, 45, 41);
    QTest::newRow("top to bottom") << TNeatoMeter::mdTopToBottom << QRect(2, 2, 105, 17);
    QTest::newRow("bottom to top") << TNeatoMeter::mdBottomToTop << QRect(2, 26, 105, 17);
}

void TestMeter::fillEdgesPerDirection()
{
    QFETCH(TNeatoMeter::TMeterDirection, direction);
    QFETCH(QRect, filled);

    TNeatoMeter m;
    m.resize(109, 45);
    m.setShowPercent(false);
    m.setBevelDepth(2);
    m.setTotal(7);
    m.setCompleted(3);
    m.setDirection(direction);

    const QRect inner = MeterGeometry::innerRect(m.rect(), m.BorderStyle(), 2, m.BevelType());
    const MeterGeometry::Parts parts = MeterGeometry::meterParts(inner, direction, 3, 7);
    QCOMPARE(parts.filled, filled);
    // united() gives the bounding rectangle. Together with the next check it shows that the two
    // parts span the inside and do not overlap.
    QCOMPARE(parts.filled.united(parts.remaining), inner);
    QVERIFY(!parts.filled.intersects(parts.remaining));

    const QImage image = shot(m);
    QCOMPARE(coloursIn(image, filled), QSet<QRgb>{Fore});
    QCOMPARE(coloursIn(image, parts.remaining), QSet<QRgb>{Back});
}

// Text over the bar is in the empty part's colour and over the empty part in the bar's.
void TestMeter::textSwapsColoursAcrossTheBarEdge()
{
    TNeatoMeter m;
    m.resize(200, 30);
    QFont font = m.font();
    font.setPixelSize(20);
    font.setBold(true);
    // Antialiasing would add blended shades along the letters, and the exact colour sets below
    // would no longer match.
    font.setStyleStrategy(QFont::NoAntialias);
    m.setFont(font);
    m.setCaption("MMMMMMMM");

    const QRect inner = MeterGeometry::innerRect(m.rect(), m.BorderStyle(), 1, m.BevelType());
    const MeterGeometry::Parts parts = MeterGeometry::meterParts(inner, m.Direction(), 50, 100);
    const QImage image = shot(m);
    QCOMPARE(coloursIn(image, parts.filled), (QSet<QRgb>{Fore, Back}));
    QCOMPARE(coloursIn(image, parts.remaining), (QSet<QRgb>{Back, Fore}));
    // The text crosses the edge: text pixels on both sides of it.
    QVERIFY(coloursIn(image, QRect(parts.filled.right() - 9, 1, 10, 28)).contains(Back));
    QVERIFY(coloursIn(image, QRect(parts.remaining.left(), 1, 10, 28)).contains(Fore));

    // Both settings are needed to get rid of the text, since an empty caption falls back to the
    // percentage. With the text gone each part has one colour, so the second colour seen above
    // came from the letters.
    m.setShowPercent(false);
    m.setCaption(QString());
    const QImage bare = shot(m);
    QCOMPARE(coloursIn(bare, parts.filled), QSet<QRgb>{Fore});
    QCOMPARE(coloursIn(bare, parts.remaining), QSet<QRgb>{Back});
}

void TestMeter::textUsesFontColourWhenAsked()
{
    TNeatoMeter m;
    m.resize(200, 30);
    QFont font = m.font();
    font.setPixelSize(20);
    font.setStyleStrategy(QFont::NoAntialias);
    m.setFont(font);
    m.setCaption("MMMMMMMM");
    m.setFontColor(QColor(255, 0, 0));
    m.setUseFontColor(true);

    const QRect inner = MeterGeometry::innerRect(m.rect(), m.BorderStyle(), 1, m.BevelType());
    const MeterGeometry::Parts parts = MeterGeometry::meterParts(inner, m.Direction(), 50, 100);
    const QImage image = shot(m);
    // With UseFontColor on, the letters are red on both sides of the edge and the swap of Fore and
    // Back no longer takes place.
    QCOMPARE(coloursIn(image, parts.filled), (QSet<QRgb>{Fore, qRgb(255, 0, 0)}));
    QCOMPARE(coloursIn(image, parts.remaining), (QSet<QRgb>{Back, qRgb(255, 0, 0)}));
}

void TestMeter::textChoiceAndAnchor()
{
    QCOMPARE(MeterGeometry::meterText("Operation completed", true, 40),
             QString("Operation completed"));
    QCOMPARE(MeterGeometry::meterText(QString(), true, 40), QString("40%"));
    QCOMPARE(MeterGeometry::meterText(QString(), false, 40), QString());
    // Half the width and half of what the text height leaves over, fractions dropped: 209 / 2
    // gives 104 and (25 - 16) / 2 gives 4.
    QCOMPARE(MeterGeometry::textAnchor(QSize(209, 25), 16), QPoint(104, 4));
    QCOMPARE(MeterGeometry::fillLength(178, 50, 100), 89);
    QCOMPARE(MeterGeometry::fillLength(178, -10, 100), 0);
}

void TestMeter::pictureModes()
{
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    // A tile two pixels wide and one high makes the expected colour depend on whether x is even,
    // and on nothing else.
    QImage pattern(2, 1, QImage::Format_RGB32);
    pattern.setPixel(0, 0, red);
    pattern.setPixel(1, 0, green);

    TNeatoMeter m;
    m.setShowPercent(false);
    // Without a bevel the inside is the whole 20 x 4 widget, so the default half-full bar covers
    // exactly a, and b is the empty part.
    m.setBevelType(TNeatoMeter::btNone);
    m.resize(20, 4);
    m.setBitmap(QPixmap::fromImage(pattern));
    const QRect a(0, 0, 10, 4), b(10, 0, 10, 4);

    m.setBitmapDrawStyle(TNeatoMeter::dsTile);
    QImage image = shot(m);
    for (int x = 0; x < 10; ++x)
        QCOMPARE(at(image, x, 2), x % 2 == 0 ? red : green);
    QCOMPARE(coloursIn(image, b), QSet<QRgb>{Back});

    m.setBitmapDrawStyle(TNeatoMeter::dsTileInvert);
    image = shot(m);
    // The picture is tiled over the whole width and inverted in the empty part. The mask flips the
    // three colour channels and leaves alpha alone: red 0xFF0000 becomes 0x00FFFF there.
    for (int x = 0; x < 20; ++x)
        QCOMPARE(at(image, x, 2), (x % 2 == 0 ? red : green) ^ (x < 10 ? 0u : 0x00FFFFFFu));

    // A single black pixel stays black at any size, so stretching cannot bring in blended colours.
    QImage black(1, 1, QImage::Format_RGB32);
    black.fill(Qt::black);
    m.setBitmap(QPixmap::fromImage(black));
    m.setBitmapDrawStyle(TNeatoMeter::dsStretch);
    image = shot(m);
    QCOMPARE(coloursIn(image, a), QSet<QRgb>{qRgb(0, 0, 0)});
    QCOMPARE(coloursIn(image, b), QSet<QRgb>{Back});
}

void TestMeter::tileBitmapStaysInsideRect()
{
    QImage tile(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            tile.setPixel(x, y, qRgb(10 * x, 100 + 10 * y, 0));
    QImage canvas(12, 9, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    // 7 x 5 is no multiple of the 3 x 2 tile, so the last column and the last row of tiles have to
    // be cut off at the edge. Each pixel of the tile has its own colour, which makes a shift
    // visible.
    const QRect rect(1, 2, 7, 5);
    {
        // The painter has to end before the canvas is read, which the enclosing block sees to.
        QPainter painter(&canvas);
        TileBitmap(painter, QPixmap::fromImage(tile), rect);
    }
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            // Tiling starts at the corner of rect and not at that of the canvas: (1, 2) shows tile
            // pixel (0, 0), and so does (7, 6), as 6 % 3 and 4 % 2 are both 0.
            const QRgb expected = rect.contains(x, y)
                                      ? tile.pixel((x - rect.x()) % 3, (y - rect.y()) % 2)
                                      : qRgb(255, 255, 255);
            QCOMPARE(at(canvas, x, y), expected);
        }
}

QTEST_MAIN(TestMeter)
#include "tst_meter.moc"
