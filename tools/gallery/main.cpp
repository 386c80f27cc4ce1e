// Shows each custom control in a few states side by side.

#include "TALed.h"
#include "THexGrid.h"
#include "TNeatoMeter.h"
#include "TScrollText.h"
#include "Thexedit.h"
#include "Tnumedit.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMetaEnum>
#include <QVBoxLayout>
#include <QWidget>

namespace {

template <typename Enum> QString enumName(Enum value)
{
    return QString::fromLatin1(QMetaEnum::fromType<Enum>().valueToKey(value));
}

QGroupBox *ledGroup()
{
    auto *box = new QGroupBox(QStringLiteral("TALed: lit, unlit, blinking"));
    auto *grid = new QGridLayout(box);
    const QMetaEnum styles = QMetaEnum::fromType<TALed::TLEDStyle>();
    for (int i = 0; i < styles.keyCount(); ++i) {
        const auto style = TALed::TLEDStyle(styles.value(i));
        grid->addWidget(new QLabel(enumName(style)), i, 0);
        for (int state = 0; state < 3; ++state) {
            auto *led = new TALed;
            led->setLEDStyle(style);
            led->setTrueColor(state == 2 ? Qt::yellow : Qt::red);
            led->setBlink(state == 2);
            led->setInterval(300);
            led->setValue(state != 1);
            grid->addWidget(led, i, state + 1, Qt::AlignCenter);
        }
    }
    return box;
}

TNeatoMeter *meter(int percent, TNeatoMeter::TMeterDirection direction, const QSize &size)
{
    auto *m = new TNeatoMeter;
    m->setFixedSize(size);
    m->setDirection(direction);
    m->setPercent(percent);
    return m;
}

QGroupBox *meterGroup()
{
    auto *box = new QGroupBox(QStringLiteral("TNeatoMeter"));
    auto *grid = new QGridLayout(box);
    int row = 0;
    for (int percent : {0, 50, 100})
        grid->addWidget(meter(percent, TNeatoMeter::mdLeftToRight, {209, 25}), row++, 0);

    // As the main window's progress meter: black and lime, bevel 4, white lettering.
    for (int percent : {0, 37, 100}) {
        auto *m = meter(percent, TNeatoMeter::mdLeftToRight, {209, 25});
        m->setBackColor(Qt::black);
        m->setForeColor(QColor(0, 255, 0));
        m->setBevelDepth(4);
        m->setUseFontColor(true);
        m->setFontColor(Qt::white);
        if (percent == 100)
            m->setCaption(QStringLiteral("Operation completed"));
        grid->addWidget(m, row++, 0);
    }

    auto *directions = new QWidget;
    auto *line = new QGridLayout(directions);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(meter(30, TNeatoMeter::mdRightToLeft, {120, 25}), 0, 0);
    line->addWidget(meter(70, TNeatoMeter::mdLeftToRight, {120, 25}), 1, 0);
    line->addWidget(meter(30, TNeatoMeter::mdTopToBottom, {40, 90}), 0, 1, 2, 1);
    line->addWidget(meter(70, TNeatoMeter::mdBottomToTop, {40, 90}), 0, 2, 2, 1);
    grid->addWidget(directions, row++, 0);
    return box;
}

TScrollText *scrollText(TScrollText::TScrollDirection direction, TScrollText::TTextStyle style)
{
    auto *s = new TScrollText;
    s->setFixedSize(200, 28);
    s->setItems({enumName(style)});
    s->setTextStyle(style);
    s->setDepth(style == TScrollText::tsShaddow ? 2 : 1);
    QFont font = s->font();
    font.setPixelSize(18);
    s->setFont(font);
    s->setScrollDirection(direction);
    return s;
}

QGroupBox *scrollTextGroup()
{
    auto *box = new QGroupBox(QStringLiteral("TScrollText: still and scrolling"));
    auto *grid = new QGridLayout(box);
    const QMetaEnum styles = QMetaEnum::fromType<TScrollText::TTextStyle>();
    for (int i = 0; i < styles.keyCount(); ++i) {
        const auto style = TScrollText::TTextStyle(styles.value(i));
        grid->addWidget(scrollText(TScrollText::sdStatic, style), i, 0);
        grid->addWidget(scrollText(TScrollText::sdRightToLeft, style), i, 1);
    }

    // As the main window's credits, but repeating.
    auto *credits = new TScrollText;
    credits->setFixedSize(200, 113);
    credits->setTextStyle(TScrollText::tsRaised);
    credits->setSteps(80);
    credits->setSpeed(100);
    credits->setColor(Qt::black);
    QFont font = credits->font();
    font.setPixelSize(21);
    credits->setFont(font);
    credits->setFontColor(Qt::blue);
    credits->setScrollDirection(TScrollText::sdBottomToTop);
    credits->setItems({QStringLiteral("Kavlet Programmer"), QStringLiteral("By"),
                       QStringLiteral("the Kavlet team"), QStringLiteral("1998"),
                       QStringLiteral("E-mail"), QStringLiteral("kavlet@example.org")});
    grid->addWidget(credits, styles.keyCount(), 0);

    auto *still = new TScrollText;
    still->setFixedSize(200, 113);
    still->setColor(Qt::black);
    still->setFontColor(Qt::blue);
    still->setTextStyle(TScrollText::tsRaised);
    still->setFont(font);
    still->setItems(credits->Items().mid(0, 4));
    still->setScrollDirection(TScrollText::sdStatic);
    grid->addWidget(still, styles.keyCount(), 1);
    return box;
}

QGroupBox *editGroup()
{
    auto *box = new QGroupBox(QStringLiteral("Thexedit, Tnumedit, THexGrid"));
    auto *layout = new QVBoxLayout(box);
    auto *form = new QFormLayout;
    auto *hex = new Thexedit;
    hex->setText(QStringLiteral("01F0"));
    auto *num = new Tnumedit;
    num->setText(QStringLiteral("-12.5"));
    auto *readOnly = new Tnumedit;
    readOnly->setText(QStringLiteral("496"));
    readOnly->setReadOnly(true);
    form->addRow(QStringLiteral("Hex"), hex);
    form->addRow(QStringLiteral("Decimal"), num);
    form->addRow(QStringLiteral("Read-only"), readOnly);
    layout->addLayout(form);

    auto *grid = new THexGrid;
    grid->setRowCount(16);
    grid->setColumnCount(16);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    for (QHeaderView *header : {grid->horizontalHeader(), grid->verticalHeader()})
        header->setMinimumSectionSize(16);
    grid->horizontalHeader()->setDefaultSectionSize(26);
    grid->setTextElideMode(Qt::ElideNone);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col)
            grid->setCells(col, row, QStringLiteral("%1").arg(row * 16 + col, 2, 16, QChar(u'0'))
                                             .toUpper());
    grid->setFixedSize(16 * 26 + 2 * grid->frameWidth(), 16 * 20 + 2 * grid->frameWidth());
    grid->setCurrentCell(2, 3);
    layout->addWidget(grid);
    layout->addStretch();
    return box;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kavlet control gallery"));
    auto *layout = new QGridLayout(&window);
    layout->addWidget(ledGroup(), 0, 0);
    layout->addWidget(meterGroup(), 0, 1);
    layout->addWidget(scrollTextGroup(), 1, 0);
    layout->addWidget(editGroup(), 0, 2, 2, 1);
    window.show();
    return app.exec();
}
