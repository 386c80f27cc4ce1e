#pragma once

#include <QStyledItemDelegate>

// Edits a THexGrid cell in place with a Thexedit, so typed characters pass the hex filter.
class THexGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit THexGridDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *editor, QEvent *event) override;
};
