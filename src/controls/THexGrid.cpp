#include "THexGrid.h"

#include "THexGridDelegate.h"

THexGrid::THexGrid(QWidget *parent)
    : QTableWidget(parent)
{
    setItemDelegate(new THexGridDelegate(this));
    // Tab leaves the grid for the next control, as in every other field.
    setTabKeyNavigation(false);
}

QString THexGrid::Cells(int col, int row) const
{
    const QTableWidgetItem *cell = item(row, col);
    return cell ? cell->text() : QString();
}

void THexGrid::setCells(int col, int row, const QString &text)
{
    if (QTableWidgetItem *cell = item(row, col)) {
        cell->setText(text);
        return;
    }
    setItem(row, col, new QTableWidgetItem(text));
}
