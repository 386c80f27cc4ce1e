#include "AddressFields.h"

#include "HexText.h"
#include "THexGrid.h"

#include <QLineEdit>
#include <QObject>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// A line edit keeps this much room beside its text, inside the frame, plus a one-pixel caret.
constexpr int kLineEditMargin = 2;
constexpr int kCaret = 1;
// Between two controls that gave way to a wider field.
constexpr int kSpacing = 3;

// The widest of the hexadecimal digits 0 to last: letters may be wider than figures.
QChar widestDigit(const QFontMetrics &metrics, int last)
{
    QChar widest = QLatin1Char('0');
    for (int value = 1; value <= last; ++value) {
        const QChar digit = hexText(static_cast<unsigned>(value), 1).at(0);
        if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest))
            widest = digit;
    }
    return widest;
}

} // namespace

AddressFields::AddressFields(QLineEdit *addressField, QLineEdit *offsetField, THexGrid *rowLabels)
    : addressField_(addressField), offsetField_(offsetField), rowLabels_(rowLabels),
      addressDesign_(addressField->geometry()), offsetDesign_(offsetField->geometry()),
      labelsDesign_(rowLabels->geometry()), labelsColumnDesign_(rowLabels->columnWidth(0))
{
    for (QObject *child : addressField_->parentWidget()->children()) {
        auto *sibling = qobject_cast<QWidget *>(child);
        if (!sibling || sibling == addressField_)
            continue;
        const QRect place = sibling->geometry();
        if (place.bottom() < addressDesign_.top() || place.top() > addressDesign_.bottom())
            continue;
        if (place.left() > addressDesign_.right())
            rightOfAddress_.push_back({sibling, place});
        else if (place.right() < addressDesign_.left()
                 && (!leftOfAddress_ || place.right() > leftOfAddress_->designed.right()))
            leftOfAddress_ = Placed{sibling, place};
    }
}

void AddressFields::setChipRange(uint64_t lastAddress, bool classic)
{
    const QString widest =
        classic ? QString() : widestText(addressField_->fontMetrics(), lastAddress, addressDigits(lastAddress));
    makeRoomForAddress(widest.isEmpty() ? 0 : lineEditWidth(addressField_, widest));
    fitField(addressField_, addressDesign_, widest);
}

void AddressFields::makeRoomForAddress(int width)
{
    if (leftOfAddress_)
        leftOfAddress_->widget->setGeometry(leftOfAddress_->designed);
    for (const Placed &placed : rightOfAddress_)
        placed.widget->setGeometry(placed.designed);
    const auto [roomLeft, roomRight] = roomBeside(addressField_, addressDesign_);
    const int missing = width - (roomRight - roomLeft + 1);
    if (missing <= 0)
        return;
    int rightSlack = 0;
    if (!rightOfAddress_.empty()) {
        int rightmost = roomRight;
        for (const Placed &placed : rightOfAddress_)
            rightmost = std::max(rightmost, placed.designed.right());
        rightSlack = std::max(0, addressField_->parentWidget()->contentsRect().right() - rightmost);
    }
    int leftSlack = 0;
    if (leftOfAddress_) {
        const int limit = roomBeside(leftOfAddress_->widget, leftOfAddress_->designed).first + kSpacing;
        leftSlack = std::max(0, leftOfAddress_->designed.left() - limit);
    }
    const int toLeft = std::min(leftSlack, std::max(missing / 2, missing - rightSlack));
    const int toRight = std::min(rightSlack, missing - toLeft);
    if (leftOfAddress_)
        leftOfAddress_->widget->setGeometry(leftOfAddress_->designed.translated(-toLeft, 0));
    for (const Placed &placed : rightOfAddress_)
        placed.widget->setGeometry(placed.designed.translated(toRight, 0));
}

void AddressFields::setPageRange(int lastPage)
{
    const uint64_t lastOffset = static_cast<uint64_t>(lastPage) * 256 + 255;
    const int digits = addressDigits(lastOffset);
    if (digits != viewDigits_) {
        for (int row = 0; row < rowLabels_->rowCount(); ++row)
            rowLabels_->setCells(0, row, reformat(rowLabels_->Cells(0, row), digits));
        offsetField_->setText(reformat(offsetField_->text(), digits));
        viewDigits_ = digits;
    }
    const bool classic = lastPage <= kClassicLastPage;
    fitField(offsetField_, offsetDesign_,
             classic ? QString() : widestText(offsetField_->fontMetrics(), lastOffset, digits));
    // Row labels are multiples of 16: their last digit is always 0.
    fitRowLabels(classic ? QString()
                         : widestText(QFontMetrics(rowLabels_->font()), lastOffset >> 4, digits - 1)
                               + QLatin1Char('0'));
}

QString AddressFields::reformat(const QString &text, int digits) const
{
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 16);
    return ok && text.size() == viewDigits_ ? hexText(value, digits) : text;
}

void AddressFields::fitField(QLineEdit *field, const QRect &designed, const QString &widest)
{
    const int width = std::max(designed.width(), widest.isEmpty() ? 0 : lineEditWidth(field, widest));
    // Grown evenly on both sides as far as the neighbours on its row leave room.
    const auto [roomLeft, roomRight] = roomBeside(field, designed);
    int left = designed.x() - (width - designed.width()) / 2;
    left = std::max(std::min(left, roomRight - width + 1), roomLeft);
    field->setGeometry(left, designed.y(), width, designed.height());
}

std::pair<int, int> AddressFields::roomBeside(const QWidget *field, const QRect &designed)
{
    const QWidget *parent = field->parentWidget();
    int left = parent->contentsRect().left();
    int right = parent->contentsRect().right();
    for (const QObject *child : parent->children()) {
        const auto *sibling = qobject_cast<const QWidget *>(child);
        if (!sibling || sibling == field || sibling->isHidden())
            continue;
        const QRect place = sibling->geometry();
        if (place.bottom() < designed.top() || place.top() > designed.bottom())
            continue;
        if (place.right() < designed.left())
            left = std::max(left, place.right() + 1);
        else if (place.left() > designed.right())
            right = std::min(right, place.left() - 1);
    }
    return {left, right};
}

void AddressFields::fitRowLabels(const QString &widest)
{
    const int needed = widest.isEmpty() ? 0 : cellWidth(rowLabels_, widest);
    // Past the window's edge nothing would show at all.
    const int grow = std::clamp(needed - labelsColumnDesign_, 0, labelsDesign_.x());
    rowLabels_->setGeometry(labelsDesign_.adjusted(-grow, 0, 0, 0));
    rowLabels_->setColumnWidth(0, labelsColumnDesign_ + grow);
}

QString AddressFields::widestText(const QFontMetrics &metrics, uint64_t largest, int digits)
{
    // Either largest itself, or a number that is below it first at some digit, takes there
    // the widest smaller digit, and may take the widest digit of all after it.
    const QString top = hexText(static_cast<unsigned>(largest), digits);
    const QChar anyDigit = widestDigit(metrics, 15);
    QString widest = top;
    for (int i = 0; i < digits; ++i) {
        const int value = top.mid(i, 1).toInt(nullptr, 16);
        if (value == 0)
            continue;
        const QString candidate =
            top.left(i) + widestDigit(metrics, value - 1) + QString(digits - i - 1, anyDigit);
        if (metrics.horizontalAdvance(candidate) > metrics.horizontalAdvance(widest))
            widest = candidate;
    }
    return widest;
}

int AddressFields::lineEditWidth(const QLineEdit *field, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    const QMargins textMargins = field->textMargins();
    const QMargins contents = field->contentsMargins();
    const int inner = field->fontMetrics().horizontalAdvance(text) + 2 * kLineEditMargin + kCaret + textMargins.left()
                      + textMargins.right() + contents.left() + contents.right();
    return field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, field->height()), field).width();
}

int AddressFields::cellWidth(const THexGrid *grid, const QString &text)
{
    // The item delegate leaves a focus-frame margin and a pixel on each side of the text.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return QFontMetrics(grid->font()).horizontalAdvance(text) + 2 * margin + (grid->showGrid() ? 1 : 0);
}
