#pragma once

#include <QTableWidget>

// A string grid whose cells take only hexadecimal digits from the keyboard. Text set by the
// program is not filtered.
class THexGrid : public QTableWidget
{
    Q_OBJECT

public:
    explicit THexGrid(QWidget *parent = nullptr);

    // Cell text by column and row, as a string grid addresses it; empty for a cell never set.
    QString Cells(int col, int row) const;
    void setCells(int col, int row, const QString &text);
};
