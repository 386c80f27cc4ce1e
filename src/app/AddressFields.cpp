#include "AddressFields.h"

#include "HexText.h"
#include "THexGrid.h"

#include <QLineEdit>
#include <QObject>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <climits>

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

AddressFields::AddressFields(QLineEdit *addressField, QLineEdit *offsetField, QLineEdit *decimalOffsetField,
                             THexGrid *rowLabels, QWidget *cells, QWidget *columnLabels)
    : addressField_(addressField), offsetField_(offsetField), decimalOffsetField_(decimalOffsetField),
      rowLabels_(rowLabels), cells_(cells), columnLabels_(columnLabels), addressDesign_(addressField->geometry()),
      offsetDesign_(offsetField->geometry()), decimalOffsetDesign_(decimalOffsetField->geometry()),
      labelsDesign_(rowLabels->geometry()), cellsDesign_(cells->geometry()),
      columnLabelsDesign_(columnLabels->geometry()), labelsColumnDesign_(rowLabels->columnWidth(0))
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
        else if (place.right() < addressDesign_.left())
            leftOfAddress_.push_back({sibling, place});
    }
    std::sort(leftOfAddress_.begin(), leftOfAddress_.end(),
              [](const Placed &a, const Placed &b) { return a.designed.right() > b.designed.right(); });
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
    shiftLeft(0);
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
    const int toLeft = std::min(leftSlack(), std::max(missing / 2, missing - rightSlack));
    const int toRight = std::min(rightSlack, missing - toLeft);
    shiftLeft(toLeft);
    for (const Placed &placed : rightOfAddress_)
        placed.widget->setGeometry(placed.designed.translated(toRight, 0));
}

// Moving the nearest by nearest, each further one moves only as much as the gap to the one it
// makes room for leaves (keeping kSpacing).
std::vector<int> AddressFields::leftShifts(int nearest) const
{
    std::vector<int> shifts;
    int shift = nearest;
    for (std::size_t i = 0; i < leftOfAddress_.size(); ++i) {
        if (i > 0)
            shift = std::max(0, shift - absorbed(i));
        shifts.push_back(shift);
    }
    return shifts;
}

// What the gap between the widget at index i and the one nearer the field takes of a move.
int AddressFields::absorbed(std::size_t i) const
{
    const int gap = leftOfAddress_[i - 1].designed.left() - leftOfAddress_[i].designed.right() - 1;
    return std::max(0, gap - kSpacing);
}

// Each stays kSpacing inside the parent's edge.
int AddressFields::leftSlack() const
{
    const int edge = addressField_->parentWidget()->contentsRect().left() + kSpacing;
    int slack = leftOfAddress_.empty() ? 0 : INT_MAX;
    int taken = 0;
    for (std::size_t i = 0; i < leftOfAddress_.size(); ++i) {
        taken += i > 0 ? absorbed(i) : 0;
        slack = std::min(slack, leftOfAddress_[i].designed.left() - edge + taken);
    }
    return std::max(0, slack);
}

void AddressFields::shiftLeft(int nearest)
{
    const std::vector<int> shifts = leftShifts(nearest);
    for (std::size_t i = 0; i < leftOfAddress_.size(); ++i)
        leftOfAddress_[i].widget->setGeometry(leftOfAddress_[i].designed.translated(-shifts[i], 0));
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
    fitField(decimalOffsetField_, decimalOffsetDesign_,
             classic ? QString() : widestDecimal(decimalOffsetField_->fontMetrics(), lastOffset));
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
    const int grow = std::max(0, needed - labelsColumnDesign_);
    // Past the window's edge nothing would show at all.
    const int toLeft = std::min(grow, labelsDesign_.x());
    const int toRight = std::clamp(grow - toLeft, 0, roomBeside(cells_, cellsDesign_).second - cellsDesign_.right());
    cells_->setGeometry(cellsDesign_.translated(toRight, 0));
    columnLabels_->setGeometry(columnLabelsDesign_.translated(toRight, 0));
    rowLabels_->setGeometry(labelsDesign_.adjusted(-toLeft, 0, toRight, 0));
    rowLabels_->setColumnWidth(0, labelsColumnDesign_ + toLeft + toRight);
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

QString AddressFields::widestDecimal(const QFontMetrics &metrics, uint64_t largest)
{
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    return QString(QString::number(largest).size(), widest);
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
