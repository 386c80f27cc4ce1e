#pragma once

#include <QRect>

#include <cstdint>
#include <utility>
#include <vector>

class QFontMetrics;
class QLineEdit;
class QWidget;
class THexGrid;

// Keeps the window's address displays readable for every size: the Address field of the R/W
// group gets the digits of the chip's last address, the Offset fields (hex and decimal) and the
// row labels of the page view those of the last page's. The classic sizes keep the designed
// places; a larger range widens a display only when some text it may show would not fit.
class AddressFields {
public:
    // cells and columnLabels: the page view's grid and the column numbers above it, moved right
    // where the row labels need more room than there is left of them.
    AddressFields(QLineEdit *addressField, QLineEdit *offsetField, QLineEdit *decimalOffsetField, THexGrid *rowLabels,
                  QWidget *cells, QWidget *columnLabels);

    // The chip's last address; a classic chip keeps the designed field.
    void setChipRange(uint64_t lastAddress, bool classic);
    // The page selector's last page. Texts shown with the old digits keep their values with
    // the new ones.
    void setPageRange(int lastPage);
    int viewDigits() const { return viewDigits_; }

    // The widest text, in that font, of a number from 0 to largest in that many digits.
    static QString widestText(const QFontMetrics &metrics, uint64_t largest, int digits);
    // At least as wide, in that font, as any decimal number from 0 to largest.
    static QString widestDecimal(const QFontMetrics &metrics, uint64_t largest);
    // The width a field needs to show text whole, frame and margins included.
    static int lineEditWidth(const QLineEdit *field, const QString &text);
    // The column width a grid cell needs to show text whole.
    static int cellWidth(const THexGrid *grid, const QString &text);

    // The classic page range, 0 to 100.
    static constexpr int kClassicLastPage = 100;

private:
    struct Placed {
        QWidget *widget;
        QRect designed;
    };

    static void fitField(QLineEdit *field, const QRect &designed, const QString &widest);
    // Where the design leaves the Address field too little room for width, what stands left of
    // it moves left (each as far as the one before it needs) and what stands right of it moves
    // right, as far as the parent's edges; otherwise they stand where designed.
    void makeRoomForAddress(int width);
    // How far the nearest widget left of the Address field can move left with the others.
    int leftSlack() const;
    std::vector<int> leftShifts(int nearest) const;
    int absorbed(std::size_t i) const;
    void shiftLeft(int nearest);
    // The columns a field may take on its row: between its nearest siblings that share some of
    // its height, inside its parent.
    static std::pair<int, int> roomBeside(const QWidget *field, const QRect &designed);
    // The row labels stand left of the grid they label, so they grow to the left, at most to
    // the window's edge; past that the grid and its column numbers move right, as far as the
    // room beside them goes.
    void fitRowLabels(const QString &widest);
    QString reformat(const QString &text, int digits) const;

    QLineEdit *addressField_;
    QLineEdit *offsetField_;
    QLineEdit *decimalOffsetField_;
    THexGrid *rowLabels_;
    QWidget *cells_;
    QWidget *columnLabels_;
    QRect addressDesign_;
    // On the Address field's row: those to its left, nearest first, and those to its right.
    std::vector<Placed> leftOfAddress_;
    std::vector<Placed> rightOfAddress_;
    QRect offsetDesign_;
    QRect decimalOffsetDesign_;
    QRect labelsDesign_;
    QRect cellsDesign_;
    QRect columnLabelsDesign_;
    int labelsColumnDesign_;
    int viewDigits_ = 4;
};
