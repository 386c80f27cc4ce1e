#pragma once

#include <QRect>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class QFontMetrics;
class QLineEdit;
class QWidget;
class THexGrid;

// Keeps the window's address displays readable for every size: the Address field of the R/W
// group gets the digits of the chip's last address, the Offset field and the row labels of the
// page view those of the last page's. The classic sizes keep the designed places; a larger
// range widens a display only when some text it may show would not fit.
class AddressFields {
public:
    AddressFields(QLineEdit *addressField, QLineEdit *offsetField, THexGrid *rowLabels);

    // The chip's last address; a classic chip keeps the designed field.
    void setChipRange(uint64_t lastAddress, bool classic);
    // The page selector's last page. Texts shown with the old digits keep their values with
    // the new ones.
    void setPageRange(int lastPage);
    int viewDigits() const { return viewDigits_; }

    // The widest text, in that font, of a number from 0 to largest in that many digits.
    static QString widestText(const QFontMetrics &metrics, uint64_t largest, int digits);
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
    // Where the design leaves the Address field too little room for width, its label moves
    // left and what stands right of it moves right, as far as their own room goes; otherwise
    // they stand where designed.
    void makeRoomForAddress(int width);
    // The columns a field may take on its row: between its nearest siblings that share some of
    // its height, inside its parent.
    static std::pair<int, int> roomBeside(const QWidget *field, const QRect &designed);
    // The row labels stand left of the grid they label, so they grow to the left, at most to
    // the window's edge.
    void fitRowLabels(const QString &widest);
    QString reformat(const QString &text, int digits) const;

    QLineEdit *addressField_;
    QLineEdit *offsetField_;
    THexGrid *rowLabels_;
    QRect addressDesign_;
    // On the Address field's row: its nearest neighbour to the left, and all to the right.
    std::optional<Placed> leftOfAddress_;
    std::vector<Placed> rightOfAddress_;
    QRect offsetDesign_;
    QRect labelsDesign_;
    int labelsColumnDesign_;
    int viewDigits_ = 4;
};
